#pragma once
// The constant vocabularies of the camera look: the make-up parts with their palettes, weights and labels,
// the twelve ready make-up looks, and the presets ("effects" on screen) that set make-up, filter, sticker
// and beauty values in one tap. Nothing here is stored or received.
#include <QColor>
#include <QHash>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

// A make-up part's palette index and strength.
struct MakeupPair
{
    int index = -1;
    double amount = 0.6;
    bool operator==(const MakeupPair &) const = default;
};

// The pairs a look or preset names, in its table's order.
using MakeupParts = QList<QPair<QString, MakeupPair>>;

struct MakeupLook
{
    QString id;
    QString label; // Portuguese source text
    MakeupParts parts;
    bool gloss = false;
};

class LiveMakeup
{
public:
    // The eleven part ids in the look's order.
    static const QStringList &partIds();
    // The part's colours, index 0 first; empty for an unknown part.
    static const QList<QColor> &palette(const QString &part);
    // Scales the strength sent for the part; 0 for an unknown part.
    static double weight(const QString &part);
    static const QList<MakeupLook> &looks();
    static const MakeupLook *look(const QString &id);
    // Translated; "Visuais" for any other id (the panel's chip of ready looks).
    static QString partLabel(const QString &part);
    // Translated; "Nenhum" for "none" and any other id.
    static QString label(const QString &id);
    // The colours of a ready look's lip, blush and shadow; empty for an id that names no look.
    static QList<QColor> swatch(const QString &id);
};

struct FxEffect
{
    QString id;
    QString icon;
    QStringList categories;
    MakeupParts parts;
    bool gloss = false;
    QString browShape = QStringLiteral("natural");
    std::optional<QString> filter;
    std::optional<QString> sticker;
    QList<QPair<QString, double>> beauty;
};

class LiveEffects
{
public:
    // The presets in catalogue order.
    static const QList<FxEffect> &all();
    static const QHash<QString, const FxEffect *> &byId();
    static const FxEffect *find(const QString &id);

    struct Query
    {
        QString cat = QStringLiteral("popular");
        std::optional<QStringList> ids;
        QString query;
    };
    // ids given: those presets in that order (unknown ids skipped, repeats kept); else a non-blank query:
    // presets whose translated label holds it; else the category's presets.
    static QList<FxEffect> list(const Query &q);
    static QList<FxEffect> list() { return list(Query()); }
    // The two colours of a preset's tile.
    static QList<QColor> colors(const FxEffect &preset);
    // Translated; an unknown id comes back unchanged.
    static QString label(const QString &id);
    // Translated; "Divertidos" for every id other than the first four categories.
    static QString catLabel(const QString &cat);
    static const QStringList &categories();
};
