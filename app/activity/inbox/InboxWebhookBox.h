#pragma once
// The two values an administrator enters on Meta's side for the support inbox: the webhook address and its
// verification token, each with a copy button. It shows values only; it sends nothing.
#include "component/Ui/Ui.h"

#include <QJsonObject>

class QLabel;
class IconButton;

class InboxWebhookBox : public UiView
{
    Q_OBJECT
public:
    explicit InboxWebhookBox(const QJsonObject &inboxWebhook, QWidget *parent = nullptr);

    QString url() const { return m_url; }
    QString verifyToken() const { return m_token; }
    // The token is a secret: shown masked until the administrator reveals it.
    bool tokenRevealed() const { return m_revealed; }
    void setTokenRevealed(bool on);

protected:
    void _rebuild() override;

private:
    struct Line
    {
        QLabel *label = nullptr;
        QLabel *value = nullptr;
        IconButton *copy = nullptr;
    };
    Line line(const QString &name, const QString &value);
    void copy(const QString &label, const QString &value);

    QString m_url;
    QString m_token;
    bool m_revealed = false;
    QLabel *m_title = nullptr;
    QLabel *m_help = nullptr;
    Line m_urlLine;
    Line m_tokenLine;
    IconButton *m_reveal = nullptr;
    QWidget *m_column = nullptr;
};
