// The pure pieces of the agency screens: status, CNPJ, check line, steps header, company block, the
// checklist's rules, document types and the selfie guide.
#include "activity/agencySignup/AgencyDocuments.h"
#include "activity/agencySignup/AgencyParts.h"
#include "activity/agencySignup/AgencySignup.h"
#include "activity/agencySignup/SelfieCapture.h"
#include "activity/agency/MyAgency.h"
#include "activity/photo/Photo.h"
#include "component/SafeText.h"
#include "support/PrintQString.h"
#include "util/ZomlyTheme.h"

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// partsSource returns this variable on each call, so a test changes the brightness by assigning to
// it, without installing the source again.
Brightness partsBrightness = Brightness::dark;
Brightness partsSource() { return partsBrightness; }

// Builds the part of an agency object that the checklist rules read: three booleans under
// "documents".
QJsonObject partsDocs(bool contract, bool card, bool selfie)
{
    return QJsonObject{{"documents", QJsonObject{{"contract", contract}, {"cnpjCard", card}, {"selfie", selfie}}}};
}

} // namespace

// Fourteen digits are grouped as 2, 3, 3, 4 and 2, whatever spaces or punctuation they came with.
// Thirteen digits come back as they were, and values that are neither text nor number give an
// empty string. The numeric case works because fourteen digits fit exactly in a double.
TEST(AgencyParts, CnpjIsPunctuatedOnlyWithFourteenDigits)
{
    const QList<std::pair<QJsonValue, QString>> cases = {
        {QJsonValue("12345678000195"), "12.345.678/0001-95"},
        {QJsonValue("12.345.678/0001-95"), "12.345.678/0001-95"},
        {QJsonValue("1234567800019"), "1234567800019"},
        {QJsonValue(" 12 345 678 0001 95 "), "12.345.678/0001-95"},
        {QJsonValue(12345678000195.0), "12.345.678/0001-95"},
        {QJsonValue(QJsonValue::Undefined), ""},
        {QJsonValue(QJsonValue::Null), ""},
        {QJsonValue(QJsonArray{1, 2}), ""},
    };
    for (const auto &[value, expected] : cases)
        EXPECT_EQ(AgencyUi::_cnpj(value), expected) << expected.toStdString();
}

// Only the exact upper-case names PENDING, REJECTED and DRAFT have a look of their own. Other
// values, among them "pending", null and a number, are expected to show as approved.
TEST(AgencyParts, StatusLabelsAndColoursInBothPalettes)
{
    // The source is global to the process, so the last line of the test has to take it out again.
    // Only EXPECT checks stand between the two, so a failed check does not skip that.
    ZomlyPalette::setBrightnessSource(partsSource);
    // Red is expected to be the same in both palettes, while the other colours come from the
    // palette under test.
    const QColor red(0xFF, 0x2D, 0x3D);
    for (Brightness b : {Brightness::dark, Brightness::light}) {
        partsBrightness = b;
        const ZomlyPalette &pal = b == Brightness::dark ? ZomlyPalette::dark() : ZomlyPalette::light();
        const QList<std::tuple<QJsonValue, QString, QColor>> cases = {
            {QJsonValue("PENDING"), "Em análise", pal.yellow},
            {QJsonValue("REJECTED"), "Recusada", red},
            {QJsonValue("DRAFT"), "Cadastro incompleto", pal.muted},
            {QJsonValue("APPROVED"), "Aprovada", pal.green},
            {QJsonValue("pending"), "Aprovada", pal.green},
            {QJsonValue(QJsonValue::Null), "Aprovada", pal.green},
            {QJsonValue(3), "Aprovada", pal.green},
        };
        for (const auto &[status, label, colour] : cases) {
            const AgencyStatusLook look = agencyStatus(status);
            EXPECT_EQ(look.label, label);
            EXPECT_EQ(look.color, colour) << label.toStdString();
        }
        // The chip is built inside the loop so that its colour is checked under each brightness.
        AgencyStatusChip chip(QJsonValue("REJECTED"));
        EXPECT_EQ(chip.color(), red);
    }
    ZomlyPalette::setBrightnessSource(nullptr);
}

TEST(AgencyParts, FlagIconAndTextColours)
{
    struct Case
    {
        bool ok, strong;
        Icon icon;
        bool textIsIcon;
    };
    // The four combinations show that the two flags are independent: ok alone picks the icon and
    // its colour, and strong only decides whether the text takes the icon's colour or the normal
    // one.
    for (const Case &c : {Case{true, false, 0xe92d, false}, Case{false, false, 0xe002, false},
                          Case{false, true, 0xe002, true}, Case{true, true, 0xe92d, true}}) {
        AgencyUi::Flag flag(c.ok, c.strong, "texto");
        EXPECT_EQ(flag.icon(), c.icon);
        EXPECT_EQ(flag.iconColor(), c.ok ? ZomlyColors::green() : ZomlyColors::yellow());
        EXPECT_EQ(flag.textColor(), c.textIsIcon ? flag.iconColor() : ZomlyColors::text());
    }
}

TEST(AgencyParts, StepsDoneFlagsAndHalfConnectors)
{
    using H = AgencyUi::Steps::Half;
    // Current 2 without flags: the first two are done.
    auto looks = AgencyUi::Steps::looks(2, std::nullopt);
    // An assertion, because the checks below index four entries and would read out of bounds on a
    // shorter list.
    ASSERT_EQ(looks.size(), 4);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ((QList<bool>{looks[0].done, looks[1].done, looks[2].done, looks[3].done}), (QList<bool>{true, true, false, false}));
    // The outer halves of the first and last steps have no neighbour to connect to, so they are
    // clear rather than plain.
    EXPECT_EQ(looks[0].left, H::clear);
    EXPECT_EQ(looks[3].right, H::clear);
    EXPECT_EQ(looks[2].left, H::lit) << "the step after a done one is lit on its left";
    EXPECT_EQ(looks[2].right, H::plain);
    // Only the selfie: the Selfie step's left half lit, the Documentos step's right half plain.
    looks = AgencyUi::Steps::looks(2, QList<bool>{false, false, true, false});
    // The two halves between neighbouring steps are judged separately: here the left step is not
    // done and its half stays plain, while the done step on the right lights its own.
    EXPECT_EQ(looks[1].right, H::plain);
    EXPECT_EQ(looks[2].left, H::lit);
    EXPECT_TRUE(looks[2].done);
    EXPECT_FALSE(looks[1].done);
    // Given flags, current plays no part.
    looks = AgencyUi::Steps::looks(4, QList<bool>{false, false, false, false});
    for (const auto &l : looks)
        EXPECT_FALSE(l.done);
}

TEST(AgencyParts, CompanyBlockLines)
{
    // The input mixes in what the block has to tidy: spaces around names, an empty complement,
    // partners that are not objects and a partner without a role. None of these may leave a stray
    // separator or empty parentheses.
    const QJsonObject full{
        {"cnpj", "12345678000195"}, {"corporateName", " Aurora Ltda "}, {"tradeName", "Aurora"},
        {"registrationStatus", "ATIVA"}, {"openedAt", "2018-09-12"}, {"legalNature", "LTDA"},
        {"street", " Rua A "}, {"number", "10"}, {"complement", ""}, {"district", "Centro"},
        {"city", "São Paulo"}, {"state", "SP"}, {"zipCode", "05422001"},
        {"partners", QJsonArray{QJsonObject{{"name", "Ana Souza"}, {"role", "Sócia"}}, "não é mapa", 7,
                                QJsonObject{{"name", "Caio"}, {"role", ""}}}}};
    EXPECT_EQ(AgencyCompany::address(full), "Rua A, 10\nCentro · São Paulo/SP · 05422-001");
    EXPECT_EQ(AgencyCompany::partners(full), "Ana Souza (Sócia)\nCaio");
    EXPECT_EQ(AgencyCompany::title(full), "Aurora Ltda");
    EXPECT_EQ(AgencyCompany::subtitle(full), "Aurora");
    QStringList labels;
    for (const auto &l : AgencyCompany::lines(full))
        labels << l.label;
    // The trade name has no line of its own here; it appears through subtitle. The order of the
    // labels is part of the check.
    EXPECT_EQ(labels, (QStringList{"CNPJ", "Situação", "Abertura", "Natureza", "Endereço", "Sócios"}));

    struct Zip
    {
        const char *zip;
        const char *second;
    };
    // The postcode is shown only with exactly eight digits after trimming, split five and three.
    // With seven or nine digits it is left out together with its separator.
    for (const Zip &z : {Zip{"0542200", "São Paulo/SP"}, Zip{"054220011", "São Paulo/SP"}, Zip{"05422001", "São Paulo/SP · 05422-001"},
                         Zip{" 05422001 ", "São Paulo/SP · 05422-001"}})
        EXPECT_EQ(AgencyCompany::address(QJsonObject{{"city", "São Paulo"}, {"state", "SP"}, {"zipCode", z.zip}}), z.second) << z.zip;
    EXPECT_EQ(AgencyCompany::address(QJsonObject{{"city", "Recife"}}), "Recife");
    EXPECT_EQ(AgencyCompany::address(QJsonObject{{"street", "Rua B"}}), "Rua B");
    // The names are compared after trimming, so a trade name equal to the corporate name is not
    // shown twice.
    EXPECT_EQ(AgencyCompany::subtitle(QJsonObject{{"corporateName", "X"}, {"tradeName", " X "}}), "");
    EXPECT_EQ(AgencyCompany::subtitle(QJsonObject{{"corporateName", ""}, {"tradeName", "Y"}}), "Y");
}

TEST(AgencyParts, CompanyBlockTakesBadInput)
{
    // About a million characters (1 << 20), enough to make layout and painting very slow if the
    // whole name reached the screen.
    const QString huge(1 << 20, QChar('A'));
    const QJsonObject bad{{"corporateName", QJsonArray{1}}, {"tradeName", huge}, {"cnpj", 5},
                          {"street", QJsonObject{}}, {"city", 12}, {"partners", "x"}, {"openedAt", "ontem"}};
    AgencyCompany block(bad);
    block.resize(400, 600);
    // grab() renders the widget, so layout and painting run on the bad values as well, not just
    // the static helpers below.
    block.grab();
    // A corporate name of the wrong type gives an empty title; the trade name does not step in for
    // it.
    EXPECT_EQ(AgencyCompany::title(bad), "");
    EXPECT_EQ(AgencyCompany::partners(bad), "");
    EXPECT_EQ(AgencyCompany::address(bad), "");
    const auto *trade = block.findChild<SafeText *>("tradeName");
    ASSERT_TRUE(trade);
    EXPECT_LT(trade->text().size(), 2100) << "a runaway name is cut on screen";
}

// The first flag is on even when "documents" is not an object, the second is on with both files
// attached, the third follows the selfie, and the fourth stays off in these cases.
TEST(AgencyParts, ChecklistRules)
{
    EXPECT_EQ(AgencySignup::checklistDone(partsDocs(true, true, false)), (QList<bool>{true, true, false, false}));
    EXPECT_EQ(AgencySignup::checklistDone(partsDocs(false, false, true)), (QList<bool>{true, false, true, false}));
    EXPECT_EQ(AgencySignup::checklistDone(QJsonObject{{"documents", "x"}}), (QList<bool>{true, false, false, false}));
    EXPECT_EQ(AgencySignup::submitHint(partsDocs(true, true, false)), "Anexe os dois documentos e faça a selfie para enviar.");
    EXPECT_EQ(AgencySignup::submitHint(partsDocs(true, true, true)),
              "Depois de enviar, a gente confere os dados e avisa você por e-mail e no app.");
    // Only a real boolean false shows the banner. Null, 0, the text "false" and a missing key do
    // not, so incomplete data never nags the user.
    const QList<std::pair<QJsonValue, bool>> banner = {
        {QJsonValue(false), true}, {QJsonValue(true), false}, {QJsonValue(QJsonValue::Null), false},
        {QJsonValue(0), false}, {QJsonValue("false"), false}, {QJsonValue(QJsonValue::Undefined), false}};
    for (const auto &[v, shows] : banner) {
        QJsonObject owner;
        if (!v.isUndefined())
            owner.insert("emailVerified", v);
        EXPECT_EQ(AgencySignup::showsEmailBanner(QJsonObject{{"owner", owner}}), shows);
    }
}

// The type comes from the extension, in any letter case, and .heic is expected to map to
// image/jpeg. Reading a file then also checks its size and whether its first bytes fit that type.
TEST(AgencyParts, DocumentTypesSizesAndSignatures)
{
    for (const auto &[name, type] : QList<std::pair<QString, QString>>{
             {"CONTRATO.PDF", "application/pdf"}, {"cartao.WEBP", "image/webp"}, {"a.jpg", "image/jpeg"},
             {"a.jpeg", "image/jpeg"}, {"a.heic", "image/jpeg"}, {"a.Png", "image/png"}})
        EXPECT_EQ(Photo::contentTypeOf(name), type) << name.toStdString();

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The file is closed when the lambda returns, so its bytes are on disk before AgencyDocs::read
    // opens it.
    auto write = [&](const QString &name, const QByteArray &bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    QByteArray pdf = "%PDF-1.4\n";
    // The nine header bytes count towards the limit, so the padding brings the file to exactly
    // maxBytes, which is still accepted. The single byte appended later makes it too large.
    pdf.append(QByteArray(AgencyDocs::maxBytes - pdf.size(), 'x'));
    auto atLimit = AgencyDocs::read(write("limite.pdf", pdf));
    ASSERT_TRUE(atLimit.document);
    EXPECT_EQ(atLimit.document->bytes.size(), AgencyDocs::maxBytes);
    EXPECT_EQ(atLimit.document->contentType, "application/pdf");
    pdf.append('x');
    auto over = AgencyDocs::read(write("grande.pdf", pdf));
    EXPECT_FALSE(over.document);
    EXPECT_EQ(over.refusal, "O arquivo passa de 12 MB. Envie um menor.");

    const QByteArray png("\x89PNG\r\n\x1a\n....", 12);
    EXPECT_TRUE(AgencyDocs::read(write("c.PNG", png)).document);
    // A picture renamed as a PDF, an empty file and a missing one are refused before any request.
    const auto renamed = AgencyDocs::read(write("contrato.pdf", png));
    EXPECT_FALSE(renamed.document);
    EXPECT_EQ(renamed.refusal, "Este arquivo não é um PDF ou uma foto válida. Escolha outro.");
    EXPECT_FALSE(AgencyDocs::read(write("vazio.png", {})).document);
    EXPECT_FALSE(AgencyDocs::read(dir.filePath("nenhum.pdf")).document);
    // The length is given because the bytes contain zeros; built from the bare literal, the array
    // would stop at the first one.
    EXPECT_TRUE(AgencyDocs::bytesMatch(QByteArray("RIFF\x10\0\0\0WEBPVP8 ", 16), "image/webp"));
    EXPECT_TRUE(AgencyDocs::bytesMatch("\xFF\xD8\xFF\xE0", "image/jpeg"));
    // The first two bytes of a JPEG are not enough to match.
    EXPECT_FALSE(AgencyDocs::bytesMatch("\xFF\xD8", "image/jpeg"));
    EXPECT_FALSE(AgencyDocs::bytesMatch("%PDF-", "image/heic"));
}

TEST(AgencyParts, SelfieGuideGeometry)
{
    // In a 300 by 400 area the oval is centred across, but its centre sits at 184, a little above
    // the middle at 200, and it measures 204 by 264.
    const QRectF o = SelfieGuide::oval(QSizeF(300, 400));
    EXPECT_DOUBLE_EQ(o.center().x(), 150);
    EXPECT_DOUBLE_EQ(o.center().y(), 184);
    EXPECT_DOUBLE_EQ(o.width(), 204);
    EXPECT_DOUBLE_EQ(o.height(), 264);
    const QVariantMap c = SelfieCapture::constraints();
    EXPECT_EQ(c.value("audio"), false);
    const QVariantMap v = c.value("video").toMap();
    EXPECT_EQ(v.value("facingMode"), "user");
    // "ideal" is a preference in media constraints, so a camera that cannot give 1280 by 720 still
    // opens.
    EXPECT_EQ(v.value("width").toMap().value("ideal"), 1280);
    EXPECT_EQ(v.value("height").toMap().value("ideal"), 720);
}

TEST(AgencyParts, MyAgencyTexts)
{
    // A single invite gets the singular heading without a count.
    EXPECT_EQ(MyAgency::invitesHeading(1), "Convite");
    EXPECT_EQ(MyAgency::invitesHeading(3), "Convites (3)");
    // The slash stays when the state is missing, unlike in AgencyCompany::address, which gives
    // plain "Recife". Without a city the line is empty, even if the state is known.
    EXPECT_EQ(MyAgency::cityLine(QJsonObject{{"city", "Recife"}}), "Recife/");
    EXPECT_EQ(MyAgency::cityLine(QJsonObject{{"city", "Recife"}, {"state", "PE"}}), "Recife/PE");
    EXPECT_EQ(MyAgency::cityLine(QJsonObject{{"state", "PE"}}), "");
    EXPECT_EQ(MyAgency::cityLine(QJsonObject{{"city", QJsonValue::Null}}), "");
    // The share is written with a decimal comma, so 62.5 reads 62,5%.
    EXPECT_EQ(MyAgency::shareLine(QJsonValue(62.5)), "Você fica com 62,5% de cada presente");
}
