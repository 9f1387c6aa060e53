#include "attachment_fixtures.hpp"

#include <gtest/gtest.h>
#include <ostrel_core/attachment_policy.hpp>
#include <set>
#include <string>
#include <vector>

namespace ap = ostrel_core::attachment_policy;
using ap::AttachmentLevel;
using ap::AttachmentPolicy;
using ap::Reason;
using ap::Verdict;
using Level = AttachmentLevel;

namespace ostrel_core::attachment_policy {
void PrintTo(const Verdict& v, std::ostream* os) {
    *os << "{level=" << static_cast<int>(v.level)
        << " reason=" << (v.reason ? static_cast<int>(*v.reason) : 255) << "}";
}
} // namespace ostrel_core::attachment_policy

namespace {

ap::Bytes view(const fixtures::Bytes& b) {
    return ap::Bytes(b.data(), b.size());
}

AttachmentPolicy with(std::set<std::string> allowed, std::set<std::string> save_only, Level macro) {
    AttachmentPolicy p;
    p.allowed = std::move(allowed);
    p.save_only = std::move(save_only);
    p.macro_level = macro;
    return p;
}

} // namespace

TEST(AttachmentPolicy, BuiltInLists) {
    const AttachmentPolicy p;
    EXPECT_EQ(p, AttachmentPolicy::built_in());
    EXPECT_EQ(p.version, 0u);
    EXPECT_EQ(p.allowed.size(), 18u);
    EXPECT_EQ(p.save_only, (std::set<std::string>{"zip"}));
    EXPECT_EQ(p.macro_level, Level::Blocked);
    EXPECT_EQ(
        std::set<std::string_view>(ap::DANGEROUS_EXTENSIONS.begin(), ap::DANGEROUS_EXTENSIONS.end())
            .size(),
        113u);
    for (auto x : ap::DANGEROUS_EXTENSIONS) {
        EXPECT_EQ(ap::normalize_extension(x), std::string(x)); // all in normalised form
    }
    EXPECT_TRUE(ap::is_dangerous_extension("appref-ms"));
    // Opening these installs software.
    for (const char* x : {"flatpakref", "flatpakrepo", "snap", "desktop", "appimage"})
        EXPECT_TRUE(ap::is_dangerous_extension(x)) << x;
    EXPECT_FALSE(ap::is_dangerous_extension("EXE")); // exact comparison with the normalised form
    EXPECT_TRUE(ap::is_macro_extension("sldm"));
    EXPECT_EQ(ap::message_key(Reason::NeverOpen), "mail-attachment-policy-reason-never-open");
}

TEST(AttachmentPolicy, LookupExtensionTable) {
    const AttachmentPolicy def;
    const AttachmentPolicy docm_open_save = with({"docm"}, {}, Level::SaveOnly);
    const AttachmentPolicy docm_open_block = with({"docm"}, {}, Level::Blocked);
    const AttachmentPolicy docm_saved = with({}, {"docm"}, Level::SaveOnly);
    const AttachmentPolicy docm_saved_block = with({}, {"docm"}, Level::Blocked);
    const AttachmentPolicy exe_allowed = with({"exe", "js"}, {"sh"}, Level::Blocked);
    const AttachmentPolicy both = with({"pdf"}, {"pdf"}, Level::Blocked);
    const AttachmentPolicy snap_allowed = with({"snap"}, {}, Level::Blocked);
    struct Row {
        const AttachmentPolicy* policy;
        const char* name;
        Verdict expected;
    };
    const std::vector<Row> table = {
        {&def, "report.PDF", {Level::Open, std::nullopt}},
        {&def, "archive.zip", {Level::SaveOnly, Reason::SaveOnly}},
        {&def, "setup.exe", {Level::Blocked, Reason::NotAllowed}},
        {&def, "README", {Level::Blocked, Reason::NoExtension}},
        {&def, "letter.docm", {Level::Blocked, Reason::NotAllowed}},
        {&def, "C:\\tmp\\Rechnung.pdf\u202E", {Level::Open, std::nullopt}},
        {&docm_open_save, "letter.docm", {Level::SaveOnly, Reason::Macro}},
        {&docm_open_block, "letter.docm", {Level::Blocked, Reason::Macro}},
        {&docm_saved, "letter.docm", {Level::SaveOnly, Reason::SaveOnly}},
        {&docm_saved_block, "letter.docm", {Level::Blocked, Reason::Macro}},
        {&exe_allowed, "tool.exe", {Level::SaveOnly, Reason::NeverOpen}},
        {&exe_allowed, "run.sh", {Level::SaveOnly, Reason::SaveOnly}},
        {&def, "org.example.App.flatpakref", {Level::Blocked, Reason::NotAllowed}},
        {&snap_allowed, "tool.snap", {Level::SaveOnly, Reason::NeverOpen}},
        // The decision of this project: an extension in both lists counts as save-only.
        {&both, "a.pdf", {Level::SaveOnly, Reason::SaveOnly}},
    };
    for (const Row& row : table) {
        EXPECT_EQ(row.policy->lookup_extension(row.name), row.expected) << row.name;
    }
}

TEST(AttachmentPolicy, ClassifyLooksAtTheContent) {
    const AttachmentPolicy def;
    const AttachmentPolicy macros_saved = with({"docx", "odt", "doc", "zip"}, {}, Level::SaveOnly);
    const AttachmentPolicy exe_allowed = with({"exe"}, {}, Level::Blocked);
    const fixtures::Bytes docm = fixtures::docx(true);
    const fixtures::Bytes jpeg_exe = fixtures::program();
    const fixtures::Bytes html = fixtures::bytes("<!DOCTYPE html><html><body>x</body></html>");
    const fixtures::Bytes odt_basic = fixtures::odt({{"Basic/Standard/Module1.xml", "x"}});
    const fixtures::Bytes doc_macros = fixtures::cfb({{"WordDocument", 2}, {"Macros", 1}});
    const fixtures::Bytes docx_encrypted =
        fixtures::cfb({{"EncryptionInfo", 2}, {"EncryptedPackage", 2}});
    const fixtures::Bytes plain_zip_with_basic = fixtures::zip({{"Basic/x.xml", "x"}});
    struct Row {
        const AttachmentPolicy* policy;
        const char* name;
        const fixtures::Bytes* content;
        Verdict expected;
    };
    const fixtures::Bytes empty;
    const fixtures::Bytes text = fixtures::bytes("Hallo");
    const std::vector<Row> table = {
        {&def, "photo.jpg", &jpeg_exe, {Level::Blocked, Reason::Executable}},
        {&def, "Rechnung.pdf", &jpeg_exe, {Level::Blocked, Reason::Executable}},
        {&def, "notes.txt", &html, {Level::Blocked, Reason::Mismatch}},
        {&def, "data.docx", &docm, {Level::Blocked, Reason::Macro}},
        {&def, "data.docx", &text, {Level::Blocked, Reason::Mismatch}},
        {&def, "data.docx", &docx_encrypted, {Level::Open, std::nullopt}},
        {&def, "data.docx", &empty, {Level::Open, std::nullopt}},
        {&def, "brief.odt", &odt_basic, {Level::Blocked, Reason::Macro}},
        // A macro package under a ZIP name is lowered; a plain ZIP is not.
        {&def, "archive.zip", &docm, {Level::Blocked, Reason::Macro}},
        {&def, "archive.zip", &plain_zip_with_basic, {Level::SaveOnly, Reason::SaveOnly}},
        {&def, "setup.exe", &jpeg_exe, {Level::Blocked, Reason::NotAllowed}},
        {&macros_saved, "data.docx", &docm, {Level::SaveOnly, Reason::Macro}},
        {&macros_saved, "brief.odt", &odt_basic, {Level::SaveOnly, Reason::Macro}},
        {&macros_saved, "old.doc", &doc_macros, {Level::SaveOnly, Reason::Macro}},
        {&macros_saved, "a.zip", &plain_zip_with_basic, {Level::Open, std::nullopt}},
        {&exe_allowed, "tool.exe", &text, {Level::SaveOnly, Reason::NeverOpen}},
    };
    for (const Row& row : table) {
        EXPECT_EQ(row.policy->classify(row.name, view(*row.content)), row.expected) << row.name;
    }
}

TEST(AttachmentPolicy, FromSettingsNarrowsOnly) {
    const AttachmentPolicy def;
    ap::PolicyRestriction only_pdf;
    only_pdf.restrict_to_allowed = true;
    only_pdf.allowed = {"pdf"};
    const AttachmentPolicy narrowed = AttachmentPolicy::from_settings(def, only_pdf);
    EXPECT_EQ(narrowed.allowed, (std::set<std::string>{"pdf"}));
    EXPECT_TRUE(narrowed.save_only.empty());

    ap::PolicyRestriction zip_saved;
    zip_saved.save_only = {"zip"};
    EXPECT_EQ(AttachmentPolicy::from_settings(def, zip_saved), def);
    EXPECT_EQ(AttachmentPolicy::from_settings(def, {}), def);

    // A restriction never adds: "exe" is not in the policy.
    ap::PolicyRestriction lower;
    lower.save_only = {"pdf", "exe"};
    const AttachmentPolicy lowered = AttachmentPolicy::from_settings(def, lower);
    EXPECT_FALSE(lowered.allowed.contains("pdf"));
    EXPECT_TRUE(lowered.save_only.contains("pdf"));
    EXPECT_FALSE(lowered.save_only.contains("exe"));

    AttachmentPolicy saved_macros = def;
    saved_macros.macro_level = Level::SaveOnly;
    saved_macros.version = 7;
    ap::PolicyRestriction block_macros;
    block_macros.macro_level = Level::Blocked;
    EXPECT_EQ(AttachmentPolicy::from_settings(saved_macros, block_macros).macro_level,
              Level::Blocked);
    EXPECT_EQ(AttachmentPolicy::from_settings(saved_macros, {}).macro_level, Level::SaveOnly);
    EXPECT_EQ(AttachmentPolicy::from_settings(saved_macros, {}).version, 7u);

    // An extension in both sets of the policy counts as save-only.
    const AttachmentPolicy both = with({"pdf", "png"}, {"pdf"}, Level::Blocked);
    const AttachmentPolicy effective = AttachmentPolicy::from_settings(both, {});
    EXPECT_EQ(effective.allowed, (std::set<std::string>{"png"}));
    EXPECT_EQ(effective.save_only, (std::set<std::string>{"pdf"}));
}

TEST(AttachmentPolicy, FromDocument) {
    ap::PolicyDocument doc;
    doc.version = 12;
    doc.erlaubt = {"*.PDF", ".docx", "png", "tar.gz", "p df", "docm"};
    doc.nur_speichern = {"pdf", "zip", "*"};
    doc.makro_office = "  Nur_Speichern ";
    const AttachmentPolicy p = AttachmentPolicy::from_document(doc);
    EXPECT_EQ(p.version, 12u);
    // pdf stands in both lists: save-only.
    EXPECT_EQ(p.allowed, (std::set<std::string>{"docm", "docx", "png"}));
    EXPECT_EQ(p.save_only, (std::set<std::string>{"pdf", "zip"}));
    EXPECT_EQ(p.macro_level, Level::SaveOnly);
    EXPECT_EQ(p.lookup_extension("a.pdf"), (Verdict{Level::SaveOnly, Reason::SaveOnly}));
    EXPECT_EQ(p.lookup_extension("a.docm"), (Verdict{Level::SaveOnly, Reason::Macro}));

    doc.makro_office = "save only";
    EXPECT_EQ(AttachmentPolicy::from_document(doc).macro_level, Level::Blocked);
}

TEST(AttachmentPolicy, SaveOnlyValues) {
    for (const char* yes : {"save_only", "nurspeichern", "  NUR_speichern\t"}) {
        EXPECT_TRUE(ap::is_save_only_value(yes)) << yes;
    }
    for (const char* no : {"save only", "", "blocked", "nur-speichern"}) {
        EXPECT_FALSE(ap::is_save_only_value(no)) << no;
    }
}

TEST(AttachmentPolicy, AssessForCompose) {
    const AttachmentPolicy def;
    ostrel_core::store::AccountLimits limits;
    limits.max_attachment_size = 1000;
    limits.max_total_size = 10;
    const fixtures::Bytes ten = fixtures::bytes("%PDF-1.7\n\n");
    ASSERT_EQ(ten.size(), 10u);

    // A 20 MiB video: refused from its head without a look at more.
    const fixtures::Bytes head(ap::kAssessHeadBytes, 0);
    EXPECT_EQ(def.assess({}, "film.mp4", 20u << 20, view(head), 0),
              ap::AttachError(ap::attach_error::Policy{"film.mp4", Reason::NotAllowed}));
    // A large PDF whose head is a program.
    const fixtures::Bytes program = fixtures::program();
    EXPECT_EQ(def.assess({}, "big.pdf", 20u << 20, view(program), 0),
              ap::AttachError(ap::attach_error::Policy{"big.pdf", Reason::Executable}));
    // A head is not tested for mismatches or macros.
    const fixtures::Bytes docm = fixtures::docx(true);
    EXPECT_EQ(def.assess({}, "big.docx", 20u << 20, view(docm), 0), std::nullopt);
    // The whole small file is classified.
    EXPECT_EQ(def.assess({}, "small.docx", docm.size(), view(docm), 0),
              ap::AttachError(ap::attach_error::Policy{"small.docx", Reason::Macro}));
    EXPECT_EQ(def.assess({}, "README", 3, view(fixtures::bytes("abc")), 0),
              ap::AttachError(ap::attach_error::Policy{"README", Reason::NoExtension}));

    // Size limits.
    EXPECT_EQ(def.assess(limits, "a.pdf", 10, view(ten), 5),
              ap::AttachError(ap::attach_error::TotalTooLarge{"a.pdf", 10, 5, 10}));
    EXPECT_EQ(def.assess(limits, "a.pdf", 10, view(ten), 0), std::nullopt); // equal is fine
    limits.max_total_size.reset();
    limits.max_attachment_size = 9;
    EXPECT_EQ(def.assess(limits, "a.pdf", 10, view(ten), 0),
              ap::AttachError(ap::attach_error::FileTooLarge{"a.pdf", 10, 9}));
    // The sum saturates instead of wrapping round.
    ostrel_core::store::AccountLimits total_only;
    total_only.max_total_size = 1000;
    EXPECT_EQ(def.assess(total_only, "a.pdf", 10, view(ten), UINT64_MAX - 3),
              ap::AttachError(ap::attach_error::TotalTooLarge{"a.pdf", 10, UINT64_MAX - 3, 1000}));
    // Save-only files may be attached.
    const fixtures::Bytes zip = fixtures::zip({{"a.txt", "x"}});
    EXPECT_EQ(def.assess(total_only, "a.zip", zip.size(), view(zip), 0), std::nullopt);
}
