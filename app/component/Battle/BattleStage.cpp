#include "component/Battle/BattleStage.h"

#include "component/Battle/Battle.h"
#include "component/Guests/GuestViews.h"
#include "component/SafeText.h"
#include "media/Media.h"
#include "util/Format.h"
#include "util/Json.h"

#include <QPainter>

BattleStage::BattleStage(Params p, QWidget *parent) : QWidget(parent), m_p(std::move(p))
{
    m_others = Battle::battleOtherLiveIds(m_p.battle, m_p.liveId);
    if (m_p.ownSide) {
        m_p.ownSide->setParent(this);
        m_p.ownSide->show();
    }
    for (QWidget *g : m_p.ownGuests) {
        g->setParent(this);
        g->show();
    }
    for (const QString &id : m_others) {
        const QJsonObject streamer = Battle::battleStreamerOf(m_p.battle, id);
        GuestTile::Params tp;
        tp.user = streamer;
        tp.onTap = [this, id] {
            if (m_p.onOtherSide)
                m_p.onOtherSide(id);
        };
        tp.radius = 0;
        auto *tile = new GuestTile(std::move(tp), this);
        m_otherTiles << tile;
    }
}

qint64 BattleStage::scoreOf(const QJsonObject &battle, const QString &liveId)
{
    for (const QJsonObject &m : Battle::battleAllMembers(battle))
        if (LiveParts::textOf(m.value(u"liveId")).value_or(QString()) == liveId)
            return Json::integer(m, u"score", 0);
    return 0;
}

int BattleStage::heightFor(int width) const { return int(std::min<double>(m_p.heightLimit, width * 0.72)); }

void BattleStage::resizeEvent(QResizeEvent *)
{
    const int w = width(), h = height() - 22;
    const int half = m_others.isEmpty() ? w : w / 2;
    if (m_p.ownSide)
        m_p.ownSide->setGeometry(0, 22, half, h);
    const int gw = std::min(64, half / 3);
    // Along the bottom of the own side; a tile that is not compact keeps its larger least size.
    int x = 4;
    for (QWidget *tile : m_p.ownGuests) {
        const QSize s = QSize(gw, int(gw * 1.25)).expandedTo(tile->minimumSize()).boundedTo(QSize(half, h));
        tile->setGeometry(x, 22 + h - s.height() - 4, s.width(), s.height());
        x += s.width() + 4;
    }
    const int n = int(m_otherTiles.size());
    for (int i = 0; i < n; ++i)
        m_otherTiles[i]->setGeometry(half, 22 + i * h / n, w - half, h / n);
}

void BattleStage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qint64 mine = scoreOf(m_p.battle, m_p.liveId);
    qint64 theirs = 0;
    for (const QString &id : m_others)
        theirs += scoreOf(m_p.battle, id);
    const double total = double(std::max<qint64>(1, mine + theirs));
    const double split = mine + theirs == 0 ? 0.5 : mine / total;
    const QRectF bar(0, 0, width(), 20);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xFFFF2D78));
    p.drawRect(QRectF(0, 0, bar.width() * split, bar.height()));
    p.setBrush(QColor(0xFF3D7BFF));
    p.drawRect(QRectF(bar.width() * split, 0, bar.width() * (1 - split), bar.height()));
    Ui::paintText(p, bar.adjusted(8, 0, -8, 0), Format::compact(mine), ZomlyTheme::font(12, 900), Qt::white);
    Ui::paintText(p, bar.adjusted(8, 0, -8, 0), Format::compact(theirs), ZomlyTheme::font(12, 900), Qt::white,
                  Qt::AlignRight | Qt::AlignVCenter);
    p.fillRect(QRectF(0, 22, width(), height() - 22), QColor(0xFF120C18));
}
