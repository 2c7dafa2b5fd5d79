#pragma once
// The streamer's words that hide chat messages in their lives: at most 50, kept trimmed and in lower case.
// The service does the filtering; this screen only edits the list.
#include "component/ToolParts.h"
#include "component/Ui/Ui.h"

#include <QCoro/QCoroTask>
#include <QStringList>
#include <optional>

class Field;
class SafeText;
class TextController;
class WrapRow;

class BlockedWords : public UiView
{
    Q_OBJECT
public:
    static constexpr int maxWords = 50;
    static constexpr int maxLength = 30;

    explicit BlockedWords(QWidget *parent = nullptr);

    // None while loading.
    const std::optional<QStringList> &words() const { return m_words; }
    bool busy() const { return m_busy; }
    TextController *input() const { return m_input; }

    QCoro::Task<void> load();
    QCoro::Task<void> add();
    QCoro::Task<void> remove(QString word);
    QCoro::Task<void> save();

protected:
    void _rebuild() override;

private:
    void _fillChips();

    std::optional<QStringList> m_words;
    bool m_busy = false;
    TextController *m_input;

    ToolPage m_page;
    SafeText *m_text = nullptr;
    QWidget *m_add = nullptr;
    WrapRow *m_chips = nullptr;
    SafeText *m_none = nullptr;
};
