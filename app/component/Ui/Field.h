#pragma once
// The text field of every form and the password field with its reveal button.
#include "component/SafeText.h"
#include "component/Ui/Ui.h"

#include <QLineEdit>
#include <QPointer>

// The text of a field, shared between the screen and the field's editor.
class TextController : public QObject
{
    Q_OBJECT
public:
    explicit TextController(const QString &text = {}, QObject *parent = nullptr) : QObject(parent), m_text(text) {}
    QString text() const { return m_text; }
    void setText(const QString &text)
    {
        if (text == m_text)
            return;
        m_text = text;
        emit changed(text);
    }
    // Fields built on this controller draw enclosing marks themselves.
    virtual bool drawsMarks() const { return false; }
signals:
    void changed(const QString &text);

private:
    QString m_text;
};

class SafeTextController : public TextController
{
    Q_OBJECT
public:
    using TextController::TextController;
    bool drawsMarks() const override { return true; }
};

using InputFormatter = std::function<EditValue(const EditValue &oldValue, const EditValue &newValue)>;

class Field : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        TextController *controller = nullptr;
        QString label;
        QString hint;
        bool obscure = false;
        QString keyboard;
        Icon icon = Icons::none;
        QList<InputFormatter> formatters;
        int maxLength = 0;
        int maxLines = 1;
        QWidget *suffix = nullptr;
        bool enabled = true;
        std::function<void(const QString &)> onSubmitted;
        QString action;
        QStringList autofill;
        bool error = false;
    };

    explicit Field(Params p, QWidget *parent = nullptr);
    void setParams(Params p);
    const Params &params() const { return m_p; }
    // Marks the field as refused or clears the mark; the editor, its text and the focus stay as they are.
    void setError(bool error);

    int lines() const;
    QString text() const;
    // The editor: a line edit for one line, a plain-text editor otherwise.
    QWidget *editor() const { return m_editor; }
    QLineEdit *lineEdit() const { return qobject_cast<QLineEdit *>(m_editor); }
    QSize sizeHint() const override;

    static constexpr int below = 14;
    // A formatter that keeps what `filter` leaves of the typed text, with the cursor at its end.
    static InputFormatter filtering(QString (*filter)(const QString &));

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    void _rebuild() override;

private:
    void _build();
    void _place();
    void _edited(const QString &text);
    void _submit();
    void _syncHint();
    bool _floating() const;
    QRectF _box() const;
    Params m_p;
    QPointer<QWidget> m_editor;
    QPointer<TextController> m_ownController;
    QString m_lastText;
    bool m_syncing = false;
};

class PasswordField : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        TextController *controller = nullptr;
        std::optional<QString> label;
        std::function<void(const QString &)> onSubmitted;
        bool isNew = false;
    };
    explicit PasswordField(Params p, QWidget *parent = nullptr);

    bool hidden() const { return m_hidden; }
    Field *field() const { return m_field; }
    QWidget *eye() const { return m_eye; }
    void toggle();

protected:
    void _rebuild() override;

private:
    Field::Params _fieldParams();
    Params m_p;
    bool m_hidden = true;
    Field *m_field = nullptr;
    QWidget *m_eye = nullptr;
};

// A small round button with one icon.
class IconButton : public UiView
{
    Q_OBJECT
public:
    IconButton(Icon icon, std::function<void()> onTap, double size = 20, std::optional<QColor> color = {},
               QWidget *parent = nullptr);
    void setIcon(Icon icon);
    Icon icon() const { return m_icon; }
    QSize sizeHint() const override { return {int(m_size) + 20, int(m_size) + 20}; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    Icon m_icon;
    std::function<void()> m_onTap;
    double m_size;
    std::optional<QColor> m_color;
};
