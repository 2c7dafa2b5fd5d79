#pragma once
// Pieces of the parameter pages: notes, a switch with its label, the write-only field of a secret, a ready or not
// ready line, a copyable value, a text button, and the frame of a page that loads the map.
#include "component/SafeText.h"
#include "component/Ui/Buttons.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>
#include <functional>

class Field;
class IconButton;
class IconView;
class QLabel;
class QScrollArea;
class QVBoxLayout;
class Switch;
class TextController;
class ToolSpinner;

namespace SettingsIcons {
constexpr Icon key = 0xe0da;         // vpn_key
constexpr Icon erase = 0xe872;       // delete
constexpr Icon ready = 0xe86c;       // check_circle
constexpr Icon notReady = 0xe836;    // radio_button_unchecked
constexpr Icon verified = 0xef76;    // verified
constexpr Icon missing = 0xe000;     // error
constexpr Icon history = 0xe889;     // history
constexpr Icon recording = 0xe061;   // fiber_manual_record
constexpr Icon stopped = 0xef71;     // stop_circle
constexpr Icon invisible = 0xe8f5;   // visibility_off
} // namespace SettingsIcons

// A paragraph in the secondary text colour, or smaller in the tertiary one.
class SettingsNote : public SafeText
{
    Q_OBJECT
public:
    enum class Tone { note, small, strong };
    explicit SettingsNote(const QString &text, Tone tone = Tone::note, QWidget *parent = nullptr);
    // A colour of its own (the remainder lines); none for the tone's.
    void setColour(std::optional<QColor> colour);

protected:
    void _rebuild() override;

private:
    Tone m_tone;
    std::optional<QColor> m_colour;
};

// A switch with its label and an optional subtitle; the switch moves when the page says so (setOn).
class SettingsSwitch : public UiView
{
    Q_OBJECT
public:
    SettingsSwitch(const QString &label, const QString &subtitle, std::function<void(bool)> onChange,
                   QWidget *parent = nullptr);
    Switch *control() const { return m_switch; }
    void setOn(bool on);

protected:
    void _rebuild() override;

private:
    SafeText *m_label;
    SafeText *m_subtitle = nullptr;
    Switch *m_switch;
};

// The write-only field of a secret: echo off (no copy, no reveal), a key icon, a hint telling whether the service
// holds one; with onErase, a red button beside it while one is held.
class SecretField : public UiView
{
    Q_OBJECT
public:
    SecretField(TextController *text, const QString &label, std::function<void()> onErase = {},
                QWidget *parent = nullptr);
    void setHeld(bool held);
    bool held() const { return m_held; }
    Field *field() const { return m_field; }
    IconButton *eraser() const { return m_erase; }

private:
    Field *m_field;
    IconButton *m_erase = nullptr;
    bool m_held = false;
    bool m_shown = false;
};

// One status: a filled check and the text in green when ready, an empty circle in the secondary colour otherwise.
class StatusLine : public UiView
{
    Q_OBJECT
public:
    explicit StatusLine(QWidget *parent = nullptr);
    void set(bool ready, const QString &text);
    bool ready() const { return m_ready; }
    QString text() const;

protected:
    void _rebuild() override;

private:
    IconView *m_icon;
    SafeText *m_text;
    bool m_ready = false;
};

// A card with a label, a value that can be selected, and a copy button ("{0} copiado"); hidden without a value.
class CopyLine : public UiView
{
    Q_OBJECT
public:
    explicit CopyLine(const QString &label, QWidget *parent = nullptr);
    void setValue(const QString &value);
    QString value() const { return m_value; }
    void copy();

protected:
    void _rebuild() override;

private:
    QString m_labelText, m_value;
    QLabel *m_label, *m_shown;
};

// A button that is only its label, in the palette's gold.
class TextAction : public Tappable
{
    Q_OBJECT
public:
    TextAction(const QString &label, std::function<void()> onTap, QWidget *parent = nullptr);
    void setLabel(const QString &label);
    QString label() const { return m_label; }
    bool enabledForTap() const override { return bool(m_onTap); }
    QSize sizeHint() const override;

protected:
    void _tap() override { m_onTap(); }
    void paintEvent(QPaintEvent *e) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
};

// The body of a page that loads the parameter map: a spinner until the first load, then a scrolling column.
struct SettingsBody
{
    QWidget *body = nullptr;       // goes into the page frame
    QVBoxLayout *column = nullptr; // the content's column
    QWidget *content = nullptr;
    ToolSpinner *spinner = nullptr;
    QScrollArea *scroll = nullptr;
    static SettingsBody build(int maxWidth);
    void showLoaded(bool loaded) const;
};

// Two fields side by side, their widths in that ratio.
QWidget *sideBySide(QWidget *left, QWidget *right, int leftShare = 1, int rightShare = 1);
// Digits 0 to 9 only.
QString settingsDigits(const QString &text);

// GET, PUT or POST of a parameter page (a body for the last two).
QCoro::Task<QJsonValue> settingsCall(QByteArray verb, QString path, QJsonObject body);
// A test or an activation: POST with an empty object; the reply's own notice on success, the guard's on failure.
QCoro::Task<void> settingsAction(QPointer<QWidget> page, QString path);
