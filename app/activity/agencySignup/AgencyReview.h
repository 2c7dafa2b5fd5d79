#pragma once
// The administrator's block for examining an agency's registration: company, who registered it, checks of that
// person against the company, the documents on request, and the approve and refuse actions.
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <functional>
#include <optional>

class GhostButton;
class GradientButton;
class QVBoxLayout;

// The status pill and the check line the review and the agencies list draw.
QWidget *agencyStatusPill(const QJsonValue &status);
QWidget *reviewFlag(bool ok, bool strong, const QString &text);

class AgencyReview : public UiView
{
    Q_OBJECT
public:
    AgencyReview(QJsonObject agency, std::function<void(const QJsonObject &)> onChanged, QWidget *parent = nullptr);

    QCoro::Task<void> loadDocuments();
    QCoro::Task<void> review(bool approve);
    // Tests answer the refusal dialog here: the text typed, or none when cancelled.
    static inline std::function<QCoro::Task<std::optional<QString>>(QWidget *)> askReason;
    static constexpr int kReasonMax = 500;

    const QJsonObject &agency() const { return m_agency; }
    bool busy() const { return m_busy; }
    bool documentsLoaded() const { return m_links.has_value(); }
    // The texts of the check lines in order (tests).
    QStringList flags() const;
    // The action buttons shown, by label.
    QStringList actions() const;

signals:
    void changed();

private:
    void _build();
    QWidget *_documents();
    QWidget *_docRow(const QString &kind, const QString &label);
    void _open(const QString &kind);
    QJsonObject m_agency;
    std::function<void(const QJsonObject &)> m_onChanged;
    std::optional<QJsonObject> m_links;
    bool m_loading = false;
    bool m_busy = false;
    QWidget *m_docs = nullptr;
    QVBoxLayout *m_col = nullptr;
    QList<QWidget *> m_actions;
};

// The refusal dialog: the reason (at most 500 characters, with a counter); none when cancelled.
QCoro::Task<std::optional<QString>> askRefusalReason(QWidget *context);
