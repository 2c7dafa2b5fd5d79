#pragma once
// "Nova mensagem": the people the member follows and a search of every member; choosing one puts the
// conversation with that person in this page's place.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QTimer>

class QLineEdit;
class QVBoxLayout;
class SafeText;

class NewChat : public UiView
{
    Q_OBJECT
public:
    explicit NewChat(QWidget *parent = nullptr);
    ~NewChat() override;

    void changed(const QString &text);
    QCoro::Task<void> find(QString query);
    void pick(const QJsonObject &person);

    QLineEdit *field() const { return m_field; }
    const QList<QJsonObject> &people() const { return m_people; }
    const QList<QJsonObject> &results() const { return m_results; }
    bool loading() const { return m_loading; }
    int searches() const { return m_search; }
    // The names of the rows shown, in order.
    QStringList shownNames() const;
    bool headingShown() const;

signals:
    void redrawn();

protected:
    void paintEvent(QPaintEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    QCoro::Task<void> _loadPeople();
    void _redraw();

    QList<QJsonObject> m_people, m_results;
    bool m_loading = true;
    int m_search = 0;
    bool m_disposed = false;
    QTimer m_timer;
    QLineEdit *m_field;
    SafeText *m_heading;
    QVBoxLayout *m_listCol;
    QWidget *m_listBox;
};
