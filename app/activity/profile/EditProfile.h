#pragma once
// "Editar perfil": photo, name in lives, @, mobile number and bio, saved in one partial update. Name and @
// can change again only after the waiting periods the service keeps on the record.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QPointer>

class Avatar;
class Field;
class GradientButton;
class SafeText;
class TextController;

// The note under a field that is locked or about to change.
class ChangeNote : public UiView
{
    Q_OBJECT
public:
    ChangeNote(TextController *controller, QString initial, qint64 daysLeft, QString lockedText, QString changedText,
               QWidget *parent = nullptr);
    // What shows now; empty when nothing does.
    QString text() const;
    bool warning() const;

protected:
    void _rebuild() override;

private:
    QPointer<TextController> m_controller;
    QString m_initial;
    qint64 m_days;
    QString m_locked, m_changed;
    SafeText *m_label;
};

class EditProfile : public UiView
{
    Q_OBJECT
public:
    explicit EditProfile(QWidget *parent = nullptr);

    // Whole days until the moment `value` names, rounded up; 0 for a past or unreadable moment.
    static qint64 _daysLeft(const QJsonValue &value, const QDateTime &now = QDateTime::currentDateTimeUtc());

    TextController *nickname() const { return m_nickname; }
    TextController *username() const { return m_username; }
    TextController *phone() const { return m_phone; }
    TextController *bio() const { return m_bio; }
    qint64 nicknameLeft() const { return m_nicknameLeft; }
    qint64 usernameLeft() const { return m_usernameLeft; }
    bool busy() const { return m_busy; }
    // What PUT "/user/me" is sent.
    QJsonObject body() const;

    QCoro::Task<void> changePhoto();
    QCoro::Task<void> save();

protected:
    void _rebuild() override;

private:
    QJsonObject m_user;
    TextController *m_nickname;
    TextController *m_username;
    TextController *m_phone;
    TextController *m_bio;
    QString m_firstNickname, m_firstUsername, m_firstBio;
    qint64 m_nicknameLeft, m_usernameLeft;
    bool m_busy = false;

    Avatar *m_avatar = nullptr;
    class QPushButton *m_photo = nullptr;
    SafeText *m_email = nullptr;
    GradientButton *m_save = nullptr;
};
