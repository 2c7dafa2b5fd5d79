#pragma once
// The frame of the pages the home shell and the notices open before their own screens are complete:
// a title bar with a way back and a short message in the middle.
#include "component/Ui/Ui.h"

#include <QString>

class SafeText;

class PlainPage : public UiView
{
    Q_OBJECT
public:
    struct Params
    {
        QString title;   // Portuguese source, translated at every rebuild
        QString message; // idem; empty for none
        Icon icon = Icons::none;
        QString detail;  // shown as it stands (a member's name, an id), never translated
        bool backButton = true;
    };
    explicit PlainPage(Params p, QWidget *parent = nullptr);

    QString title() const;
    // Where the page's own content goes, under the title bar.
    QWidget *body() const { return m_body; }
    // An action at the end of the title bar.
    void addAction(QWidget *action);

protected:
    void paintEvent(QPaintEvent *e) override;
    void _rebuild() override;

private:
    Params m_p;
    SafeText *m_title = nullptr;
    SafeText *m_message = nullptr;
    SafeText *m_detail = nullptr;
    QWidget *m_back = nullptr;
    QWidget *m_iconBox = nullptr;
    QWidget *m_body = nullptr;
    class QHBoxLayout *m_bar = nullptr;
};
