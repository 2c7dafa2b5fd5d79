#pragma once
// The one way to share a link (a live, a video, a profile): send it by private message to people the member
// talks to, pass it to WhatsApp, or copy it. This desktop has no system share, so "Mais opções" copies too.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QUrl>

namespace ShareSheet {
// The message: the text, a line break and the link.
QString message(const QString &text, const QString &url);
// WhatsApp's public share address, the whole message one percent-encoded URI component.
QUrl whatsAppUrl(const QString &text, const QString &url);
// The people to send to: partners of the "/chat" rows that can be sent to, then the "/chat/bubbles" rows, once
// each by id, the first 30.
QList<QJsonObject> people(const QJsonValue &chats, const QJsonValue &bubbles);
constexpr int kMaxPeople = 30;
} // namespace ShareSheet

// The sheet's content: the people row and the three actions; closes with "whatsapp", "more" or "copy".
class ShareBox : public UiView
{
    Q_OBJECT
public:
    enum class Sent { idle, sending, sent };
    ShareBox(QString text, QString url, QWidget *parent = nullptr);
    bool loading() const { return m_loading; }
    const QList<QJsonObject> &people() const { return m_people; }
    Sent state(const QString &personId) const;
    QCoro::Task<void> load();
    // Sends the message to one person; a tap while sending or after sending does nothing.
    QCoro::Task<void> send(QJsonObject person);
    QSize sizeHint() const override;

signals:
    void changed();

private:
    void _people();
    void _cell(const QString &id);

    QString m_text, m_url;
    bool m_loading = true;
    QList<QJsonObject> m_people;
    QHash<QString, Sent> m_sent;
    class QVBoxLayout *m_col;
    QWidget *m_spinner;
    QWidget *m_peopleBox = nullptr;
    QHash<QString, QWidget *> m_cells;
};

// Nothing for an empty url; completes when the chosen action is done.
QCoro::Task<void> showShareSheet(QWidget *context, QString copiedText, QString text, QString url);
