#include "util/LiveLook.h"

#include "util/I18n.h"

LiveLook &LiveLook::instance()
{
    static LiveLook look;
    return look;
}

QCoro::Task<bool> LiveLook::attach(std::shared_ptr<media::MediaTrack> track)
{
    if (!track || track->id().isEmpty())
        co_return false;
    co_return false; // not baked: the effects channel is not here yet
}

QCoro::Task<void> LiveLook::detach(std::shared_ptr<media::MediaTrack>) { co_return; }

const QStringList &LiveLook::filterIds()
{
    static const QStringList ids{"none", "bright", "warm", "cool", "rosy", "vivid", "bw", "vintage"};
    return ids;
}

QString LiveLook::filterLabel(const QString &id)
{
    static const QStringList labels{"Normal", "Iluminar", "Quente", "Frio", "Rosado", "Vivo", "Preto e branco", "Antigo"};
    const qsizetype i = filterIds().indexOf(id);
    return I18n::t(labels.at(i < 0 ? 0 : i));
}
