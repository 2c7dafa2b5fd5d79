/*
 * Turns a parameter key into the label shown for it, through one table that pairs each key with
 * its Portuguese text. The table is built on first use and then kept; a lookup walks it from the
 * top and translates the text it finds through I18n at that moment. Because the table holds source
 * text and not translations, a change of language needs no rebuild. A key without a row is handed
 * back as it came, so the caller still has something to show.
 */
#include "activity/settings/FieldLabel.h"

#include "util/I18n.h"

// The reference stays valid until the program ends, because it points at the function's static
// table. The second string of a pair is source text, so a caller that shows it directly has to
// pass it through I18n::t first.
const QList<QPair<QString, QString>> &fieldLabels()
{
    // The lambda runs once, on the first call; later calls reuse the finished list.
    static const QList<QPair<QString, QString>> table = [] {
        const char *rows[][2] = {
            {"cfRealtimeAppId", "App ID do SFU"},
            {"cfRealtimeAppToken", "API Token do SFU"},
            {"cfTurnKeyId", "Key ID do TURN"},
            {"cfTurnKeyToken", "API Token do TURN"},
            {"liveVideoKbps", "Qualidade máxima do vídeo (kbps)"},
            {"liveHalfKbps", "Meia tela (kbps): batalha 1 contra 1 e grade de 2"},
            {"liveQuadKbps", "Quadrinho (kbps): grade de 4 e batalha 2 contra 2"},
            {"liveSmallKbps", "Janelinha pequena (kbps): grade de 6 e 9, lateral"},
            {"liveAudioKbps", "Áudio de cada microfone (kbps)"},
            {"liveVideoGuests", "Convidados com vídeo ao mesmo tempo"},
            {"liveTalkSeats", "Vagas na conversa (4 a 12)"},
            {"announceGiftCoins", "Aviso em todas as lives a partir de (moedas)"},
            {"gifterLevelTopCoins", "Moedas para o nível 50"},
            {"entryNoticeLevel", "Aviso de entrada na live a partir do nível"},
            {"memberTopPoints", "Pontos para o nível 50 de membro"},
            {"memberTaskPoints", "Pontos de cada tarefa do dia"},
            {"memberEntryLevel", "Aviso de entrada de membro a partir do nível"},
            {"memberIdleDays", "Dias parado antes de perder pontos"},
            {"memberDecayPercent", "Pontos perdidos por dia parado (%)"},
            {"battleSeconds", "Duração da batalha (segundos)"},
            {"battleAfterSeconds", "Resultado na tela (segundos)"},
            {"guestSharePercent", "% para quem está na janelinha"},
            {"convertBonusPercent", "% de bônus na troca de ganhos por moedas"},
            {"awayMinutes", "Minutos no volta logo (1 a 60)"},
            {"efiClientId", "Client ID do Efí"},
            {"efiClientSecret", "Client Secret do Efí"},
            {"efiCertificate", "Certificado do Efí"},
            {"efiPixKey", "Chave Pix da conta Efí"},
            {"efiAccountId", "Identificador de conta do Efí"},
            {"efiSandbox", "Ambiente de testes do Efí"},
            {"efiWebhook", "Aviso do Pix no Efí"},
            {"efiBoleto", "Aceitar boleto"},
            {"efiBoletoMinCentavos", "Boleto a partir de"},
            {"withdrawalDailyStreamerCentavos", "Limite por dia do streamer"},
            {"withdrawalDailyAgencyCentavos", "Limite por dia da agência"},
            {"streamerPercent", "% streamer"},
            {"agencyPercent", "% agência"},
            {"coinPriceCentavos", "Preço de 1 moeda"},
            {"minWithdrawalCentavos", "Saque mínimo"},
            {"siteDiscountPercent", "% de desconto no Mac, no Windows e no navegador"},
            {"googleFeePercent", "Taxa da Google (%): desconto no Android"},
            {"appleFeePercent", "Taxa da Apple (%): desconto no iPhone"},
            {"siteMinCoins", "Mínimo de moedas por compra no site"},
            {"siteMaxCoins", "Máximo de moedas por compra no site"},
            {"sitePurchaseAndroid", "Comprar pela Zomly no Android"},
            {"sitePurchaseIos", "Comprar pela Zomly no iPhone"},
            {"sitePurchaseMacos", "Comprar pela Zomly no Mac"},
            {"sitePurchaseWindows", "Comprar pela Zomly no Windows"},
            {"sitePurchaseWeb", "Comprar pela Zomly no navegador"},
            {"mailPassword", "Senha do e-mail"},
            {"whatsappToken", "Token do WhatsApp"},
            {"instagramToken", "Token do Instagram"},
        };
        QList<QPair<QString, QString>> out;
        // The keys are plain ASCII, so Latin-1 reads them unchanged. The labels carry accents and
        // need UTF-8: read as Latin-1, the á in "máxima" would come out as two wrong characters.
        for (const auto &r : rows)
            out.append({QString::fromLatin1(r[0]), QString::fromUtf8(r[1])});
        return out;
    }();
    return table;
}

QString fieldLabel(const QString &key)
{
    // The match is exact and case-sensitive, and the first row wins: "awayMinutes" finds "Minutos
    // no volta logo (1 a 60)", while "awayminutes" finds nothing and is returned as it is.
    for (const auto &row : fieldLabels())
        if (row.first == key)
            return I18n::t(row.second);
    return key;
}
