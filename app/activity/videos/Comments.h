#pragma once
// The comments of one short video: read newest first 30 at a time, written, copied, deleted and reported.
// Shown in a sheet over the video page, or embedded in the wide feed's side panel.
#include "component/Ui/Ui.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;
class SafeText;
class SafeTextEdit;
class ToolSpinner;

// The text box of a comment: 1 to 4 lines as it grows, at most 300 characters, Enter sends.
class CommentField : public UiView
{
    Q_OBJECT
public:
    static constexpr int maxChars = 300;
    static constexpr int maxLines = 4;

    explicit CommentField(std::function<void()> onSend, QWidget *parent = nullptr);
    QString text() const;
    void setText(const QString &text);
    void setHint(const QString &hint);
    SafeTextEdit *editor() const { return m_edit; }
    int shownLines() const { return m_lines; }
    QSize sizeHint() const override;

protected:
    bool eventFilter(QObject *o, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void _rebuild() override;

private:
    void _edited();
    void _grow();
    SafeTextEdit *m_edit;
    std::function<void()> m_onSend;
    QString m_last;
    int m_lines = 1;
    bool m_syncing = false;
};

class Comments : public UiView
{
    Q_OBJECT
public:
    static constexpr int pageSize = 30;
    static constexpr int loadAheadPx = 200;
    static constexpr double sheetShare = 0.68;

    struct Params
    {
        QJsonObject video;
        std::function<void(int count)> onCount;
        std::optional<QString> focusId;
        bool embedded = false;
    };
    explicit Comments(Params p, QWidget *parent = nullptr);
    ~Comments() override;

    // The next page (the first when the list is empty); one at a time.
    QCoro::Task<void> load();
    // Sends the typed text, trimmed; one send at a time.
    QCoro::Task<void> send();
    // The menu of one comment: copy, delete (when the service allows), block or report (others' only).
    QCoro::Task<void> options(QJsonObject comment);

    const QList<QJsonObject> &comments() const { return m_comments; }
    bool loading() const { return m_loading; }
    bool more() const { return m_more; }
    bool sending() const { return m_sending; }
    int count() const { return m_count; }
    std::optional<QString> highlighted() const { return m_highlighted; }
    QString videoId() const;
    QString headerText() const;

    CommentField *field() const { return m_field; }
    QScrollArea *list() const { return m_scroll; }
    // The row widgets, in list order.
    QList<QWidget *> rows() const { return m_rows; }
    QWidget *sendButton() const { return m_send; }
    QWidget *closeButton() const { return m_close; }
    SafeText *emptyText() const { return m_empty; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return false; }

protected:
    void _rebuild() override;
    void paintEvent(QPaintEvent *e) override;

private:
    void _render();
    void _scrolled(int value);
    void _count(int count);
    QWidget *_row(const QJsonObject &comment);

    Params m_p;
    QList<QJsonObject> m_comments;
    bool m_loading = true;
    bool m_inFlight = false;
    bool m_more = true;
    bool m_sending = false;
    int m_count = 0;
    std::optional<QString> m_highlighted;

    SafeText *m_header = nullptr;
    QWidget *m_close = nullptr;
    QScrollArea *m_scroll = nullptr;
    QWidget *m_listBody = nullptr;
    QVBoxLayout *m_listLayout = nullptr;
    QList<QWidget *> m_rows;
    QWidget *m_emptyBox = nullptr;
    ToolSpinner *m_spinner = nullptr;
    SafeText *m_empty = nullptr;
    CommentField *m_field = nullptr;
    QWidget *m_send = nullptr;
};

// Opens the comments of the video in a sheet 68 % of the window high, in the application's theme; the count
// function hears every new count. Completes when the sheet closes.
QCoro::Task<void> showVideoComments(QWidget *context, QJsonObject video, std::function<void(int count)> onCount,
                                    std::optional<QString> focusId = std::nullopt);
