#pragma once
// The page "Ao vivo": a member registers as a streamer with a CPF; a streamer finds a short guide and the
// way into the studio. The view follows the signed-in user record at every rebuild.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>

class Field;
class GradientButton;
class QVBoxLayout;
class SafeText;
class TextController;

class GoLive : public UiView
{
    Q_OBJECT
public:
    explicit GoLive(QWidget *parent = nullptr);

    // Only digits, at most 11.
    static QString filterCpf(const QString &text);

    TextController *cpf() const { return m_cpf; }
    bool busy() const { return m_busy; }
    // Whether the streamer's view is shown (else the registration form).
    bool showsReady() const;

    QCoro::Task<void> become();

protected:
    void _rebuild() override;

private:
    QWidget *_become();
    QWidget *_ready();

    TextController *m_cpf;
    bool m_busy = false;

    QWidget *m_form = nullptr;
    QWidget *m_stage = nullptr;
    GradientButton *m_becomeButton = nullptr;
    QList<SafeText *> m_muted;
};

// One numbered row of the streamer's guide.
class GoLiveStep : public UiView
{
    Q_OBJECT
public:
    GoLiveStep(const QString &number, const QString &title, const QString &text, QWidget *parent = nullptr);

protected:
    void _rebuild() override;

private:
    SafeText *m_title;
    SafeText *m_text;
};
