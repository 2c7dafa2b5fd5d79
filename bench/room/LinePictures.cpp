// Prints a hash of every chat line's picture, line type by line type, at two widths and four pixel ratios, twice
// in one process (a kept document or picture must not change the next line): one line
// "round width ratio case size hash" each. Speed work on the line layout must keep every picture bit for bit, so
// the output of a build before a change and after it must be the same (diff them).
//   line_picture_hashes [folder]   also saves the first round's pictures there as PNG
#include "component/LiveParts/LiveChat.h"
#include "support/ChatLines.h"
#include "util/Session.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QJsonObject>
#include <cstdio>

namespace {

QList<LiveEventPtr> cases()
{
    QString stacked = "a";
    for (int i = 0; i < 40; ++i)
        stacked += QChar(0x0301);
    using test::chatLine;
    QList<LiveEventPtr> lines = test::everyChatLine();
    lines.insert(6, chatLine({{"type", "gift"}, {"gift", QJsonObject{{"id", 2}, {"name", "Carro"}, {"coins", 1500}}}, {"quantity", 1},
                              {"user", QJsonObject{{"id", "3"}, {"nickname", "Lu"}, {"level", 49}}}}));
    lines += {
        chatLine({{"type", "chat"}, {"text", QString(3000, u'x')}}),
        chatLine({{"type", "chat"}, {"text", stacked}}),
        chatLine({{"type", "chat"},
                  {"text", "@ana ❤️❤️ uma frase longa que quebra em várias linhas dentro do chat para ver a caixa dourada"},
                  {"user", QJsonObject{{"id", "4"}, {"nickname", "Nome Muito Comprido Mesmo"}, {"level", 50},
                                       {"member", QJsonObject{{"level", 5}, {"lit", false}}}}}}),
        chatLine({{"type", "chat"}, {"text", "<b>não</b> é &amp; rich"}, {"user", QJsonObject{{"id", "5"}, {"nickname", "<i>x</i>"}}}}),
    };
    return lines;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Session::instance().user = QJsonObject{{"id", 1}, {"username", "ana"}, {"nickname", "Ana"}};
    const QList<LiveEventPtr> lines = cases();
    for (int round = 0; round < 2; ++round)
        for (int width : {310, 160})
            for (double dpr : {1.0, 2.0, 1.5, 3.0})
                for (int i = 0; i < lines.size(); ++i) {
                    const QImage img = LiveChatList::layLine(*lines[i], "Bruno", width, dpr, "ana").image;
                    QCryptographicHash h(QCryptographicHash::Sha1);
                    for (int y = 0; y < img.height(); ++y)
                        h.addData(QByteArrayView(reinterpret_cast<const char *>(img.constScanLine(y)), img.width() * 4));
                    printf("%d %d %.1f %d %dx%d %s\n", round, width, dpr, i, img.width(), img.height(), h.result().toHex().constData());
                    if (round == 0 && argc > 1)
                        img.save(QStringLiteral("%1/line%2-%3-%4.png").arg(QString::fromLocal8Bit(argv[1])).arg(i).arg(width).arg(dpr));
                }
    Session::instance().user.reset();
    return 0;
}
