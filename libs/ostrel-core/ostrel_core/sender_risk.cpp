/*
 * Judges from a sender's address, display name and mail verdict whether the sender may be posing
 * as someone else. assess_sender first reduces the address to its domain and sorts it into
 * internal, own or other. Internal senders are judged by the verdict alone, while others go on to
 * a comparison of their domain with known domains and, if external, of their name with known
 * people. Domains are compared for identity in the encoded form of normalize_domain and for
 * likeness in the decoded form of display_domain. Nothing is kept between calls.
 */
#include <algorithm>
#include <ostrel_core/sender_risk.hpp>
#include <ostrel_core/text.hpp>
#include <vector>

namespace ostrel_core::sender_risk {
namespace {

namespace utf = ::ostrel_core::text;

std::string_view strip_trailing_dots(std::string_view s) {
    while (!s.empty() && s.back() == '.') {
        s.remove_suffix(1);
    }
    return s;
}

// Splits at every "." and keeps empty labels.
std::vector<std::string_view> split_labels(std::string_view s) {
    // The labels are views into s, so its text must outlive them. There is one label more than
    // there are dots, and an empty string gives a single empty label.
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    while (true) {
        const auto dot = s.find('.', start);
        if (dot == std::string_view::npos) {
            labels.push_back(s.substr(start));
            return labels;
        }
        labels.push_back(s.substr(start, dot - start));
        start = dot + 1;
    }
}

bool is_ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(),
                       [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// The comparison of addresses: trimmed, equal length in bytes, ASCII letters without case.
bool same_address(std::string_view a, std::string_view b) {
    return utf::ascii_iequals(utf::trim(a), utf::trim(b));
}

// An address counts as own only if all of it is equal; sharing a domain is not enough.
bool is_own(std::string_view address, std::span<const std::string> own) {
    return std::any_of(own.begin(), own.end(),
                       [&](const std::string& o) { return same_address(address, o); });
}

std::optional<finding::Domain> domain_test(std::string_view d, const SenderLists& lists) {
    const auto n = normalize_domain(d);
    if (!n) {
        return std::nullopt;
    }
    // Internal domains go in first, which matters below, where the earlier entry wins between
    // equally strong matches. Entries that cannot be normalized are left out.
    std::vector<std::string> known;
    for (auto list : {lists.internal_domains, lists.known_domains}) {
        for (const auto& entry : list) {
            if (auto normal = normalize_domain(entry)) {
                known.push_back(std::move(*normal));
            }
        }
    }
    // A known domain or a subdomain of one is the real thing, so it must leave here before the
    // likeness tests, which could take it for an imitation of itself.
    if (domain_in_list(*n, known)) {
        return std::nullopt;
    }

    // The decoded form is needed from here on, because likeness shows in the letters and not in
    // their "xn--" encoding.
    const std::string s = display_domain(*n);
    const auto labels = split_labels(s);
    // The folding keeps every "." and never joins characters across one, so each candidate's
    // folding is the tail of the whole domain's folding after as many dots. Folding once keeps
    // a domain of many labels from costing the square of its length per known domain.
    const std::string folded = text::fold_lookalike(s);
    const std::string bare = text::strip_separators(folded);
    struct Candidate {
        std::string_view folded;
        std::string_view bare;
    };
    // One candidate for each tail of at least two labels: "a.b.net" gives "a.b.net" and "b.net"
    // but not "net". They are views into folded and bare, so those strings must not change while
    // candidates is in use.
    std::vector<Candidate> candidates;
    if (labels.size() >= 2) {
        std::size_t at = 0;
        std::size_t bare_at = 0;
        for (std::size_t i = 0; i + 1 < labels.size(); ++i) {
            candidates.push_back(
                {std::string_view(folded).substr(at), std::string_view(bare).substr(bare_at)});
            // Moves both offsets to the next label. The bare offset skips "-" and does not count
            // the dot, which fits only a bare text without either: for the folded text
            // "my-shop.mail.net", at goes from 0 to 8 and bare_at from 0 to 6, where "mailnet"
            // starts in "myshopmailnet".
            const std::size_t dot = folded.find('.', at);
            bare_at += static_cast<std::size_t>(
                std::count_if(folded.begin() + static_cast<std::ptrdiff_t>(at),
                              folded.begin() + static_cast<std::ptrdiff_t>(dot),
                              [](char ch) { return ch != '-'; }));
            at = dot + 1;
        }
    }

    std::optional<std::pair<std::string, LookalikeKind>> best;
    for (const auto& entry : known) {
        std::string kd = display_domain(entry);
        const std::string kd_folded = text::fold_lookalike(kd);
        const std::string kd_bare = text::strip_separators(kd_folded);
        const std::size_t name_len = known_name_chars(kd);
        std::optional<LookalikeKind> kind;
        // Catches a known domain placed in front of another one, as in "bank.com.login.net" for
        // "bank.com". The size test comes first so that the index of the dot is in range.
        if (s.size() >= kd.size() + 1 && s.starts_with(kd) && s[kd.size()] == '.') {
            kind = LookalikeKind::Prefix;
        }
        for (const Candidate& c : candidates) {
            const auto alike = domains_look_alike(c.folded, c.bare, kd_folded, kd_bare, name_len);
            // A smaller LookalikeKind takes precedence here and below, so the order of its values
            // decides which finding is reported. On a tie the first one found stays.
            if (alike && (!kind || *alike < *kind)) {
                kind = alike;
            }
        }
        if (kind && (!best || *kind < best->second)) {
            best.emplace(std::move(kd), *kind);
        }
    }

    if (best) {
        return finding::Domain{display_domain(d), std::move(best->first), best->second};
    }
    // Reached only if no known domain looks alike, so there is no domain to name as the imitated
    // one.
    if (std::any_of(labels.begin(), labels.end(),
                    [](std::string_view label) { return text::mixes_scripts(label); })) {
        return finding::Domain{display_domain(d), std::nullopt, LookalikeKind::MixedScript};
    }
    return std::nullopt;
}

std::optional<finding::Name> name_test(const SenderInput& input, std::string_view d,
                                       const SenderLists& lists) {
    if (!input.display_name) {
        return std::nullopt;
    }
    const std::string_view name = utf::trim(*input.display_name);
    const auto key = text::name_key(name);
    if (!key) {
        return std::nullopt;
    }
    const auto& candidates = lists.name_candidates;
    // A sender whose own address is among the candidates is a known contact and gets no finding,
    // even if another candidate bears the same name.
    if (std::any_of(candidates.begin(), candidates.end(), [&](const NamedAddress& c) {
            return same_address(input.address, c.address);
        })) {
        return std::nullopt;
    }
    std::vector<const NamedAddress*> matches;
    for (const auto& c : candidates) {
        // key holds a value here, so a candidate whose name gives no key never compares equal.
        if (text::name_key(c.name) == key) {
            matches.push_back(&c);
        }
    }
    if (matches.empty()) {
        return std::nullopt;
    }
    // One namesake with exactly the sender's domain is enough to clear the name. Subdomains do not
    // count as the same here.
    if (std::any_of(matches.begin(), matches.end(),
                    [&](const NamedAddress* m) { return sender_domain(m->address) == d; })) {
        return std::nullopt;
    }
    // The first namesake is reported unless a later one has an internal address, which takes its
    // place.
    const NamedAddress* chosen = matches.front();
    for (const NamedAddress* m : matches) {
        if (domain_in_list(sender_domain(m->address), lists.internal_domains)) {
            chosen = m;
            break;
        }
    }
    const std::string_view known = utf::trim(chosen->address);
    return finding::Name{
        std::string(name),
        std::string(utf::trim(input.address)),
        std::string(known),
        domain_in_list(sender_domain(known), lists.internal_domains),
    };
}

} // namespace

std::optional<std::string> normalize_domain(std::string_view domain) {
    // Trimming must come before the dots are stripped, or a space after the final dot would shield
    // it.
    const std::string lower = utf::to_lower(strip_trailing_dots(utf::trim(domain)));
    if (lower.empty()) {
        return std::nullopt;
    }
    for (char32_t c : utf::decode_utf8_lossy(lower)) {
        if (utf::is_white_space(c) || c == '@') {
            return std::nullopt;
        }
    }
    std::string out;
    bool first = true;
    for (std::string_view label : split_labels(lower)) {
        if (!first) {
            out.push_back('.');
        }
        first = false;
        // ASCII labels are kept as they are, and labels already encoded are among them, so
        // normalizing a second time changes nothing. "Bücher.example." gives
        // "xn--bcher-kva.example".
        if (is_ascii(label)) {
            out.append(label);
            continue;
        }
        const auto encoded = punycode::encode(label);
        if (!encoded) {
            return std::nullopt;
        }
        out.append("xn--");
        out.append(*encoded);
    }
    return out;
}

std::string display_domain(std::string_view domain) {
    const std::string lower = utf::to_lower(strip_trailing_dots(utf::trim(domain)));
    std::string out;
    bool first = true;
    for (std::string_view label : split_labels(lower)) {
        if (!first) {
            out.push_back('.');
        }
        first = false;
        if (label.size() > 3 && label.starts_with("xn--")) {
            // A label that cannot be decoded is shown in its encoded form instead of failing the
            // whole domain.
            if (const auto decoded = punycode::decode(label.substr(4))) {
                out.append(*decoded);
                continue;
            }
        }
        out.append(label);
    }
    return out;
}

std::string sender_domain(std::string_view address) {
    std::string_view s = utf::trim(address);
    if (s.ends_with('>')) {
        if (const auto open = s.rfind('<'); open != std::string_view::npos) {
            s = s.substr(open + 1, s.size() - 1 - (open + 1));
        }
    }
    // The last "@" counts, since a quoted local part may contain one itself. An address without
    // "@" or with an unusable domain gives an empty string, which domain_in_list never finds.
    const auto at = s.rfind('@');
    if (at == std::string_view::npos) {
        return {};
    }
    return normalize_domain(s.substr(at + 1)).value_or(std::string());
}

// Compares bytes as they stand, so both sides must already be in the form that normalize_domain
// gives.
bool domain_in_list(std::string_view domain, std::span<const std::string> list) {
    if (domain.empty()) {
        return false;
    }
    for (const auto& entry : list) {
        if (domain == entry) {
            return true;
        }
        // The dot before the ending keeps whole labels together: for the entry "example.com",
        // "mail.example.com" has a dot at index 4 and matches, while "myexample.com" has a "y" at
        // index 1 and does not.
        if (domain.size() > entry.size() && domain.ends_with(entry) &&
            domain[domain.size() - entry.size() - 1] == '.') {
            return true;
        }
    }
    return false;
}

SenderRisk assess_sender(const SenderInput& input, const SenderLists& lists) {
    SenderRisk risk;
    if (input.skip) {
        return risk;
    }
    const std::string d = sender_domain(input.address);
    const bool internal = domain_in_list(d, lists.internal_domains);
    const bool own = is_own(input.address, lists.own_addresses);
    // Without a list of internal domains nobody counts as external, and the name test below is
    // then skipped as well.
    risk.external = !lists.internal_domains.empty() && !internal;

    // This comes before the test for own addresses, so mail that claims an own address at an
    // internal domain can still be reported as spoofed. A failed verdict is always enough; one
    // that is neither pass nor fail counts only if the inbound mail was checked.
    if (internal) {
        if (input.verdict == kVerdictFail ||
            (input.verdict != kVerdictPass && input.inbound == kInboundChecked)) {
            risk.finding = finding::Spoofed{display_domain(d)};
        }
        return risk;
    }
    if (own) {
        return risk;
    }

    std::optional<finding::Domain> domain_finding;
    if (!d.empty()) {
        domain_finding = domain_test(d, lists);
    }
    std::optional<finding::Name> name_finding;
    if (risk.external) {
        name_finding = name_test(input, d, lists);
    }
    risk.warned = domain_finding.has_value() || name_finding.has_value();
    // Only one finding is reported, and the domain takes precedence over the name when both tests
    // find something.
    if (domain_finding) {
        risk.finding = std::move(*domain_finding);
    } else if (name_finding) {
        risk.finding = std::move(*name_finding);
    }
    return risk;
}

} // namespace ostrel_core::sender_risk
