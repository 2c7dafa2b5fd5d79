#include "util/I18n.h"

I18n &I18n::instance()
{
    static I18n *self = new I18n;
    return *self;
}

QString I18n::t(const QString &text, const QVariantList &args)
{
    QString out = text;
    for (int i = 0; i < args.size(); ++i)
        out.replace(QStringLiteral("{%1}").arg(i), args.at(i).toString());
    return out;
}
