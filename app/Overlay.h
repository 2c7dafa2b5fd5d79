#pragma once
// The layer above the routes of a root host: top banners now, gift effects later. Entries are children
// of the host kept above the route stack and placed again when the host resizes.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QWidget>
#include <functional>

class Overlay : public QObject
{
    Q_OBJECT
public:
    using Place = std::function<QRect(const QRect &host, QWidget *entry)>;

    explicit Overlay(QWidget *host);

    // The overlay of the root host that holds context; none outside one.
    static Overlay *of(const QWidget *context);
    // That overlay, or one made on context's window when it lies outside a root host.
    static Overlay *over(QWidget *context);
    // Takes an entry off whichever overlay holds it (or only deletes it).
    static void discard(QWidget *entry);

    QWidget *host() const { return m_host; }
    void insert(QWidget *entry, Place place);
    void remove(QWidget *entry);
    bool contains(const QWidget *entry) const;
    QList<QWidget *> entries() const;
    // Places every entry again (after its content changed size).
    void relayout();

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Entry
    {
        QPointer<QWidget> widget;
        Place place;
    };
    QPointer<QWidget> m_host;
    QList<Entry> m_entries;
};
