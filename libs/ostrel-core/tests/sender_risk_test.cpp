#include <gtest/gtest.h>
#include <ostream>
#include <ostrel_core/sender_risk.hpp>
#include <set>
#include <string>
#include <vector>

namespace sr = ostrel_core::sender_risk;
namespace finding = sr::finding;
using sr::LookalikeKind;
using sr::NamedAddress;
using sr::SenderRisk;

namespace ostrel_core::sender_risk {

// Readable failure messages.
void PrintTo(const SenderRisk& r, std::ostream* os) {
    *os << "{external=" << r.external << " warned=" << r.warned << " finding=";
    if (!r.finding) {
        *os << "none";
    } else if (const auto* s = std::get_if<finding::Spoofed>(&*r.finding)) {
        *os << "Spoofed(" << s->domain << ")";
    } else if (const auto* d = std::get_if<finding::Domain>(&*r.finding)) {
        *os << "Domain(" << d->domain << ", " << d->similar.value_or("-") << ", "
            << static_cast<int>(d->kind) << ")";
    } else if (const auto* n = std::get_if<finding::Name>(&*r.finding)) {
        *os << "Name(" << n->name << ", " << n->address << ", " << n->known << ", " << n->colleague
            << ")";
    }
    *os << "}";
}

} // namespace ostrel_core::sender_risk

namespace {

const std::vector<std::string> kInternal = {"firma.de"};
const std::vector<std::string> kKnown = {"bank.de", "technology.com"};
const std::vector<std::string> kOwn = {"ich@privat.example", "Ich@Firma.de"};
const std::vector<NamedAddress> kColleague = {{"Schmidt, Anna", "anna.schmidt@firma.de"}};

struct Case {
    const char* what = "";
    std::optional<std::string> display_name = std::nullopt;
    std::string address = {};
    std::uint8_t verdict = 0;
    std::uint8_t inbound = 0;
    std::vector<NamedAddress> candidates = {};
    std::vector<std::string> internal = kInternal;
    std::vector<std::string> known = kKnown;
    SenderRisk expected = {};
    bool skip = false;
};

SenderRisk risk(std::optional<sr::SenderFinding> f, bool external, bool warned) {
    return SenderRisk{std::move(f), external, warned};
}

finding::Domain domain(std::string d, std::optional<std::string> similar, LookalikeKind kind) {
    return finding::Domain{std::move(d), std::move(similar), kind};
}

finding::Name name(std::string n, std::string a, std::string known, bool colleague) {
    return finding::Name{std::move(n), std::move(a), std::move(known), colleague};
}

const std::vector<Case>& cases() {
    static const std::vector<Case> all = {
        // --- no test at all ---
        {.what = "skip",
         .display_name = "Anna Schmidt",
         .address = "anna@techno1ogy.com",
         .verdict = 2,
         .candidates = kColleague,
         .expected = risk(std::nullopt, false, false),
         .skip = true},

        // --- spoofed internal sender ---
        {.what = "internal, no verdict, inbound: spoofed",
         .address = "chef@firma.de",
         .inbound = 2,
         .expected = risk(finding::Spoofed{"firma.de"}, false, false)},
        {.what = "internal, pass, inbound: fine",
         .address = "chef@firma.de",
         .verdict = 1,
         .inbound = 2,
         .expected = risk(std::nullopt, false, false)},
        {.what = "internal, fail, not inbound: spoofed",
         .address = "chef@firma.de",
         .verdict = 2,
         .expected = risk(finding::Spoofed{"firma.de"}, false, false)},
        {.what = "internal, no verdict, delivered inside: fine",
         .address = "chef@firma.de",
         .expected = risk(std::nullopt, false, false)},
        {.what = "capitals and trailing dot are internal",
         .address = "Chef <CHEF@FIRMA.DE.>",
         .verdict = 2,
         .expected = risk(finding::Spoofed{"firma.de"}, false, false)},
        {.what = "subdomain is internal",
         .address = "chef@mail.firma.de",
         .inbound = 2,
         .expected = risk(finding::Spoofed{"mail.firma.de"}, false, false)},
        {.what = "same ending without dot is not internal",
         .address = "chef@notfirma.de",
         .inbound = 2,
         .expected = risk(std::nullopt, true, false)},
        {.what = "own address in internal domain is spoof-tested",
         .address = "ich@firma.de",
         .verdict = 2,
         .expected = risk(finding::Spoofed{"firma.de"}, false, false)},
        {.what = "spoofed wins over a name that imitates a colleague",
         .display_name = "Anna Schmidt",
         .address = "anna@firma.de",
         .verdict = 2,
         .candidates = kColleague,
         .expected = risk(finding::Spoofed{"firma.de"}, false, false)},

        // --- own sender ---
        {.what = "own address outside: no finding even with a matching name",
         .display_name = "Anna Schmidt",
         .address = " ICH@privat.example ",
         .candidates = kColleague,
         .expected = risk(std::nullopt, true, false)},

        // --- look-alike domain ---
        {.what = "homoglyph digit one for l",
         .address = "info@techno1ogy.com",
         .expected = risk(domain("techno1ogy.com", "technology.com", LookalikeKind::Homoglyph),
                          true, true)},
        {.what = "separators",
         .address = "info@techno-logy.com",
         .expected = risk(domain("techno-logy.com", "technology.com", LookalikeKind::Separators),
                          true, true)},
        {.what = "swap",
         .address = "info@tehcnology.com",
         .expected =
             risk(domain("tehcnology.com", "technology.com", LookalikeKind::Swap), true, true)},
        {.what = "edit: a letter dropped",
         .address = "info@technlogy.com",
         .expected =
             risk(domain("technlogy.com", "technology.com", LookalikeKind::Edit), true, true)},
        {.what = "prefix",
         .address = "info@technology.com.konto-pruefung.example",
         .expected = risk(domain("technology.com.konto-pruefung.example", "technology.com",
                                 LookalikeKind::Prefix),
                          true, true)},
        {.what = "parent domain is a homoglyph",
         .address = "info@login.techno1ogy.com",
         .expected =
             risk(domain("login.techno1ogy.com", "technology.com", LookalikeKind::Homoglyph), true,
                  true)},
        {.what = "internal domain imitated (homoglyph in punycode)",
         .address = "chef@f\xD1\x96rma.de", // Cyrillic i
         .expected =
             risk(domain("f\xD1\x96rma.de", "firma.de", LookalikeKind::Homoglyph), true, true)},
        {.what = "subdomain of a known domain is known",
         .address = "info@mail.technology.com",
         .expected = risk(std::nullopt, true, false)},
        {.what = "short known name: a swap does not count",
         .address = "info@bnak.de",
         .expected = risk(std::nullopt, true, false)},
        {.what = "mixed script without resemblance",
         .address = "info@p\xD0\xB0ypal-login.example", // Cyrillic a
         .expected =
             risk(domain("p\xD0\xB0ypal-login.example", std::nullopt, LookalikeKind::MixedScript),
                  true, true)},
        {.what = "mixed script that also resembles a known domain: resemblance wins",
         .address = "info@p\xD0\xB0ypal.com",
         .known = {"paypal.com"},
         .expected =
             risk(domain("p\xD0\xB0ypal.com", "paypal.com", LookalikeKind::Homoglyph), true, true)},
        {.what = "equal resemblance: internal domain before known domain",
         .address = "info@abcdefgx.com",
         .internal = {"abcdefgh.com"},
         .known = {"abcdefgk.com"},
         .expected = risk(domain("abcdefgx.com", "abcdefgh.com", LookalikeKind::Edit), true, true)},
        {.what = "stronger resemblance of a later entry wins",
         .address = "info@abcdefgx.com",
         .internal = {"abcdefgh.com"},
         .known = {"abcdegfx.com"},
         .expected = risk(domain("abcdefgx.com", "abcdegfx.com", LookalikeKind::Swap), true, true)},
        {.what = "no internal domains: not external, domain test still runs",
         .display_name = "Anna Schmidt",
         .address = "anna@techno1ogy.com",
         .candidates = kColleague,
         .internal = {},
         .expected = risk(domain("techno1ogy.com", "technology.com", LookalikeKind::Homoglyph),
                          false, true)},

        // --- borrowed display name ---
        {.what = "colleague imitated: title and remark drop out, order does not matter",
         .display_name = "Dr. Anna Schmidt (Vertrieb)",
         .address = "Dr. Anna Schmidt (Vertrieb) <anna.schmidt1970@freemail.example>",
         .candidates = kColleague,
         .expected = risk(name("Dr. Anna Schmidt (Vertrieb)",
                               "Dr. Anna Schmidt (Vertrieb) <anna.schmidt1970@freemail.example>",
                               "anna.schmidt@firma.de", true),
                          true, true)},
        {.what = "contact imitated",
         .display_name = " Jürgen Müller ",
         .address = " juergen@freemail.example ",
         .candidates = {{"Juergen Mueller", " j.mueller@partner.example "}},
         .expected = risk(
             name("Jürgen Müller", "juergen@freemail.example", "j.mueller@partner.example", false),
             true, true)},
        {.what = "the internal match is chosen over an earlier one",
         .display_name = "Anna Schmidt",
         .address = "anna@freemail.example",
         .candidates = {{"Anna Schmidt", "anna@partner.example"},
                        {"Schmidt, Anna", "a.schmidt@mail.firma.de"}},
         .expected =
             risk(name("Anna Schmidt", "anna@freemail.example", "a.schmidt@mail.firma.de", true),
                  true, true)},
        {.what = "a match in the sender's own domain clears the name",
         .display_name = "Anna Schmidt",
         .address = "anna@freemail.example",
         .candidates = {kColleague[0], {"Anna Schmidt", "anna.s@freemail.example"}},
         .expected = risk(std::nullopt, true, false)},
        {.what = "the sender's address is a known candidate address",
         .display_name = "Anna Schmidt",
         .address = "ANNA@Other.example",
         .candidates = {kColleague[0], {"A. S.", "anna@other.example"}},
         .expected = risk(std::nullopt, true, false)},
        {.what = "display name with @ has no key",
         .display_name = "anna.schmidt@firma.de",
         .address = "x@freemail.example",
         .candidates = {{"anna.schmidt@firma.de", "anna.schmidt@firma.de"}},
         .expected = risk(std::nullopt, true, false)},
        {.what = "one word is not enough",
         .display_name = "Dr. Schmidt",
         .address = "x@freemail.example",
         .candidates = {{"Dr. Schmidt", "schmidt@firma.de"}},
         .expected = risk(std::nullopt, true, false)},
        {.what = "no matching candidate",
         .display_name = "Berta Schmidt",
         .address = "x@freemail.example",
         .candidates = kColleague,
         .expected = risk(std::nullopt, true, false)},
        {.what = "address without @: no domain test, but the name test runs",
         .display_name = "Anna Schmidt",
         .address = "Anna Schmidt <anna>",
         .candidates = kColleague,
         .expected =
             risk(name("Anna Schmidt", "Anna Schmidt <anna>", "anna.schmidt@firma.de", true), true,
                  true)},
        {.what = "no internal domains: the name test never runs",
         .display_name = "Anna Schmidt",
         .address = "anna@freemail.example",
         .candidates = kColleague,
         .internal = {},
         .expected = risk(std::nullopt, false, false)},

        // --- priority ---
        {.what = "domain finding wins over a name finding",
         .display_name = "Anna Schmidt",
         .address = "anna@techno1ogy.com",
         .candidates = kColleague,
         .expected = risk(domain("techno1ogy.com", "technology.com", LookalikeKind::Homoglyph),
                          true, true)},
        {.what = "plain external sender",
         .display_name = "Newsletter",
         .address = "news@shop.example",
         .expected = risk(std::nullopt, true, false)},
    };
    return all;
}

} // namespace

TEST(SenderRisk, Table) {
    for (const Case& c : cases()) {
        sr::SenderInput input;
        if (c.display_name) {
            input.display_name = *c.display_name;
        }
        input.address = c.address;
        input.verdict = c.verdict;
        input.inbound = c.inbound;
        input.skip = c.skip;
        const sr::SenderLists lists{c.internal, kOwn, c.candidates, c.known};
        const SenderRisk got = sr::assess_sender(input, lists);
        EXPECT_EQ(got, c.expected) << c.what;
    }
}

TEST(SenderRisk, TableCoversEveryFindingKind) {
    bool spoofed = false, domain = false, name = false, colleague = false, contact = false;
    std::set<LookalikeKind> kinds;
    for (const Case& c : cases()) {
        if (!c.expected.finding) {
            continue;
        }
        if (std::holds_alternative<finding::Spoofed>(*c.expected.finding)) {
            spoofed = true;
        } else if (const auto* d = std::get_if<finding::Domain>(&*c.expected.finding)) {
            domain = true;
            kinds.insert(d->kind);
        } else if (const auto* n = std::get_if<finding::Name>(&*c.expected.finding)) {
            name = true;
            (n->colleague ? colleague : contact) = true;
        }
    }
    EXPECT_TRUE(spoofed && domain && name && colleague && contact);
    EXPECT_EQ(kinds.size(), 6u);
}

TEST(SenderDomain, Forms) {
    EXPECT_EQ(sr::sender_domain("a@Example.COM"), "example.com");
    EXPECT_EQ(sr::sender_domain("  Name <a@b@Example.com.>  "), "example.com");
    EXPECT_EQ(sr::sender_domain("Name <a@b.de> x"), ""); // ends not with ">": last "@"
    EXPECT_EQ(sr::sender_domain("\"x@y\" <a@b.de>"), "b.de");
    EXPECT_EQ(sr::sender_domain("nobody"), "");
    EXPECT_EQ(sr::sender_domain("a@"), "");
    EXPECT_EQ(sr::sender_domain("a@m\u00FCnchen.de"), "xn--mnchen-3ya.de");
    EXPECT_EQ(sr::sender_domain("a@exa mple.de"), "");
}

TEST(DomainInList, ExactOrSubdomain) {
    const std::vector<std::string> list = {"firma.de", "example.org"};
    EXPECT_TRUE(sr::domain_in_list("firma.de", list));
    EXPECT_TRUE(sr::domain_in_list("a.b.firma.de", list));
    EXPECT_TRUE(sr::domain_in_list("example.org", list));
    EXPECT_FALSE(sr::domain_in_list("notfirma.de", list));
    EXPECT_FALSE(sr::domain_in_list("firma.de.evil", list));
    EXPECT_FALSE(sr::domain_in_list("", list));
    EXPECT_FALSE(sr::domain_in_list("firma.de", {}));
}

// The domain test folds the sender's domain once and compares tails of that folding; the result
// must be what `domains_look_alike` gives on each parent domain on its own.
TEST(SenderRisk, DomainTestAgreesWithEachParentDomainOnItsOwn) {
    const std::vector<std::string> known = {"bank.de",         "technology.com", "microsoft.com",
                                            "strasse.de",      "muenchen.de",    "a-b-c.org",
                                            "xn--bcher-kva.de"};
    const std::vector<std::string> senders = {
        "xr.nicrosoft.com",
        "x.rn.icrosoft.com",
        "stra\u00DFe.de",
        "STRASSE.DE.example",
        "bank..de",
        "-bank.de",
        "a.b.c.org.evil",
        "xn--bcher-kva.de.x",
        "b\u00FCcher.de.x",
        "x.vv.rnicrosoft.com",
        "t-e-c-h-n-o-l-o-g-y.com",
        "technology.com.x.y",
        "tecnhology.com",
        "m\u00FCnchen.de",
        "rnrn.techrnology.com",
        "..techno1ogy.com",
    };
    const std::vector<std::string> none;
    std::size_t found = 0;
    for (const std::string& d : senders) {
        // What each parent domain of at least two labels gives on its own.
        const std::string s = sr::display_domain(*sr::normalize_domain(d));
        std::vector<std::string> parents;
        for (std::size_t at = 0;;) {
            const auto dot = s.find('.', at);
            if (dot == std::string::npos) {
                break;
            }
            parents.push_back(s.substr(at));
            at = dot + 1;
        }
        std::optional<std::pair<std::string, LookalikeKind>> best;
        for (const std::string& k : known) {
            if (sr::domain_in_list(*sr::normalize_domain(d), known)) {
                break; // a known domain or one of its subdomains
            }
            const std::string kd = sr::display_domain(k);
            std::optional<LookalikeKind> kind;
            if (s.starts_with(kd + ".")) {
                kind = LookalikeKind::Prefix;
            }
            for (const std::string& p : parents) {
                const auto alike = sr::domains_look_alike(p, kd);
                if (alike && (!kind || *alike < *kind)) {
                    kind = alike;
                }
            }
            if (kind && (!best || *kind < best->second)) {
                best.emplace(kd, *kind);
            }
        }
        const SenderRisk expected =
            best ? risk(domain(sr::display_domain(d), best->first, best->second), false, true)
                 : risk(std::nullopt, false, false);
        const std::string address = "x@" + d;
        sr::SenderInput input;
        input.address = address;
        const sr::SenderLists lists{none, none, {}, known};
        EXPECT_EQ(sr::assess_sender(input, lists), expected) << d;
        found += best ? 1 : 0;
    }
    EXPECT_GE(found, 15u); // most of them imitate a known domain
}

TEST(SenderRisk, DomainOfManyLabelsIsCheckedWhole) {
    // 20,000 labels, then a look-alike of a known domain; and a known domain spread over dots.
    std::string many;
    for (int i = 0; i < 20000; ++i) {
        many += "ab.";
    }
    const std::string homoglyph = many + "techno1ogy.com";
    const std::string dotted = "x." + std::string(20000, '.') + "t.e.c.h.n.o.l.o.g.y.com";
    const std::vector<std::string> none;
    const std::vector<std::pair<std::string, LookalikeKind>> table = {
        {homoglyph, LookalikeKind::Homoglyph},
        {dotted, LookalikeKind::Separators},
    };
    for (const auto& [d, kind] : table) {
        const std::string address = "x@" + d;
        sr::SenderInput input;
        input.address = address;
        const sr::SenderLists lists{none, none, {}, kKnown};
        EXPECT_EQ(sr::assess_sender(input, lists),
                  risk(domain(sr::display_domain(d), "technology.com", kind), false, true))
            << static_cast<int>(kind);
    }
}
