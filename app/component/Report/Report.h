#pragma once
// Blocking and reporting members: the safety choice, the report form, the block calls and the list of
// members blocked during this run.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <utility>

class GradientButton;
class QButtonGroup;
class QPlainTextEdit;
class SafeText;

class Report : public QObject
{
    Q_OBJECT
public:
    static Report &instance();

    // The ids blocked during this run, newest last; an id blocked twice is there twice.
    static QStringList blockedNow() { return instance().m_blocked; }
    // Replaces the list by the old ids and this one; listeners hear every replacement.
    static void addBlocked(const QString &userId);

    // Reason code and its label in the current language, in the order the form lists them.
    static QList<std::pair<QString, QString>> reasons();

    // The body of POST "/report"; details are trimmed, absent values are nulls.
    static QJsonObject reportBody(const QString &userId, const std::optional<QString> &liveId,
                                  const std::optional<QString> &videoId, const QString &reason,
                                  const std::optional<QString> &message, const QString &details);

    // True only when the member ended up blocked (a report alone, a cancel or a failure answer false).
    static QCoro::Task<bool> showSafety(QWidget *context, QString nickname, QString userId,
                                        std::optional<QString> liveId = std::nullopt,
                                        std::optional<QString> message = std::nullopt,
                                        std::optional<QString> videoId = std::nullopt);
    static QCoro::Task<bool> blockUser(QWidget *context, QString nickname, QString userId);
    // True when unblocked and the calling view is still shown; the blocked list keeps the id.
    static QCoro::Task<bool> unblockUser(QWidget *context, QString nickname, QString userId);

signals:
    void blockedNowChanged(const QStringList &ids);

private:
    Report() = default;
    QStringList m_blocked;
};

// One row of the safety sheet: icon, bold title, muted subtitle; closes the sheet with its choice.
class SafetyOption : public UiView
{
    Q_OBJECT
public:
    SafetyOption(Icon icon, const QString &title, const QString &subtitle, QString choice, bool danger,
                 QWidget *parent = nullptr);
    QString choice() const { return m_choice; }
    bool danger() const { return m_danger; }
    QString title() const { return m_title; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void enterEvent(QEnterEvent *) override { update(); }
    void leaveEvent(QEvent *) override { update(); }

private:
    Icon m_icon;
    QString m_title, m_subtitle, m_choice;
    bool m_danger;
};

// The sheet asking what to do about a member: three options.
class SafetySheet : public UiView
{
    Q_OBJECT
public:
    // context: the screen it opens over, whose colours it takes.
    SafetySheet(const QString &nickname, const QWidget *context, QWidget *parent = nullptr);
    QList<SafetyOption *> options() const { return m_options; }

private:
    QList<SafetyOption *> m_options;
};

// The report form; with blockToo the member is blocked once the report went through.
class ReportSheet : public UiView
{
    Q_OBJECT
public:
    static constexpr int kMaxDetails = 1000;
    struct Params
    {
        QString nickname;
        QString userId;
        std::optional<QString> liveId;
        std::optional<QString> message;
        std::optional<QString> videoId;
        bool blockToo = false;
        const QWidget *themeFrom = nullptr; // the screen it opens over, for its colours
    };
    explicit ReportSheet(Params p, QWidget *parent = nullptr);

    const Params &params() const { return m_p; }
    std::optional<QString> reason() const { return m_reason; }
    void choose(const QString &code);
    QPlainTextEdit *details() const { return m_details; }
    GradientButton *sendButton() const { return m_send; }
    bool busy() const { return m_busy; }
    bool hasQuote() const { return m_quote != nullptr; }
    void send();

    // Closes with true when the block went through.
    static QCoro::Task<bool> open(QWidget *context, Params p);

private:
    QCoro::Task<void> _send(QJsonObject body);
    void setBusy(bool busy);
    Params m_p;
    std::optional<QString> m_reason;
    bool m_busy = false;
    QPointer<QWidget> m_context;
    QWidget *m_quote = nullptr;
    QButtonGroup *m_group;
    QPlainTextEdit *m_details;
    GradientButton *m_send;
    friend class Report;
};

// A blocked member's picture: a surface circle with the block symbol.
class BlockedMark : public QWidget
{
    Q_OBJECT
public:
    explicit BlockedMark(int size, QWidget *parent = nullptr);
    QSize sizeHint() const override { return {m_size, m_size}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    int m_size;
};
