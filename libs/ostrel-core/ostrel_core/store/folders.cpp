#include <algorithm>
#include <ostrel_core/store/folders.hpp>
#include <ostrel_core/text.hpp>

namespace ostrel_core::store {
namespace {

constexpr std::size_t max_name_chars = 255;

const Folder* find_folder(std::span<const Folder> folders, const FolderId& id) {
    for (const Folder& f : folders) {
        if (f.id == id) {
            return &f;
        }
    }
    return nullptr;
}

bool contains(const std::vector<FolderId>& ids, const FolderId& id) {
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

bool forbidden_in_name(char32_t c) {
    return c <= 0x1F || c == U'/' || (c >= 0x7F && c <= 0x9F);
}

// The folder must be `Other`. Moving or deleting it carries its whole subtree along, so then no
// folder below it may have a role either.
std::expected<const Folder*, MailSourceError>
changeable_folder(std::span<const Folder> folders, const FolderId& id, bool with_subtree) {
    const Folder* f = find_folder(folders, id);
    if (!f) {
        return std::unexpected(mail_error::UnknownFolder{id});
    }
    if (f->role != FolderRole::Other) {
        return std::unexpected(mail_error::ProtectedFolder{id});
    }
    if (with_subtree) {
        const std::vector<FolderId> subtree = folder_subtree(folders, id);
        for (const Folder& g : folders) {
            if (g.role != FolderRole::Other && g.id != id && contains(subtree, g.id)) {
                return std::unexpected(mail_error::ProtectedFolder{id});
            }
        }
    }
    return f;
}

} // namespace

std::vector<Folder> folder_siblings(std::span<const Folder> folders, const AccountId& account,
                                    const std::optional<FolderId>& parent) {
    std::vector<Folder> out;
    for (const Folder& f : folders) {
        if (f.account == account && f.parent == parent) {
            out.push_back(f);
        }
    }
    return out;
}

std::expected<std::string, MailSourceError>
validate_folder_name(std::string_view name, std::span<const Folder> siblings,
                     const std::optional<FolderId>& self) {
    const std::string_view trimmed = text::trim(name);
    const std::optional<std::u32string> chars = text::decode_utf8(trimmed);
    if (!chars || chars->empty() || chars->size() > max_name_chars ||
        std::any_of(chars->begin(), chars->end(), forbidden_in_name)) {
        return std::unexpected(mail_error::InvalidFolderName{});
    }
    const std::string lower = text::to_lower(trimmed);
    for (const Folder& s : siblings) {
        if (self && s.id == *self) {
            continue;
        }
        if (text::to_lower(s.name) == lower) {
            return std::unexpected(mail_error::FolderExists{});
        }
    }
    return std::string(trimmed);
}

std::expected<std::string, MailSourceError>
check_folder_create(std::span<const Folder> folders, const AccountId& account,
                    const std::optional<FolderId>& parent, std::string_view name) {
    if (parent) {
        const Folder* p = find_folder(folders, *parent);
        if (!p) {
            return std::unexpected(mail_error::UnknownFolder{*parent});
        }
        if (p->account != account || p->role == FolderRole::Outbox) {
            return std::unexpected(mail_error::InvalidMove{});
        }
    }
    return validate_folder_name(name, folder_siblings(folders, account, parent), std::nullopt);
}

std::expected<std::string, MailSourceError> check_folder_rename(std::span<const Folder> folders,
                                                                const FolderId& folder,
                                                                std::string_view name) {
    auto f = changeable_folder(folders, folder, false);
    if (!f) {
        return std::unexpected(std::move(f.error()));
    }
    return validate_folder_name(name, folder_siblings(folders, (*f)->account, (*f)->parent),
                                folder);
}

std::expected<void, MailSourceError> check_folder_move(std::span<const Folder> folders,
                                                       const FolderId& folder,
                                                       const std::optional<FolderId>& parent) {
    auto f = changeable_folder(folders, folder, true);
    if (!f) {
        return std::unexpected(std::move(f.error()));
    }
    const Folder& moved = **f;
    if (parent) {
        const Folder* p = find_folder(folders, *parent);
        if (!p) {
            return std::unexpected(mail_error::UnknownFolder{*parent});
        }
        if (p->account != moved.account || contains(folder_subtree(folders, folder), *parent) ||
            p->role == FolderRole::Outbox) {
            return std::unexpected(mail_error::InvalidMove{});
        }
    }
    auto named =
        validate_folder_name(moved.name, folder_siblings(folders, moved.account, parent), folder);
    if (!named) {
        return std::unexpected(std::move(named.error()));
    }
    return {};
}

std::expected<void, MailSourceError> check_folder_changeable(std::span<const Folder> folders,
                                                             const FolderId& folder) {
    auto f = changeable_folder(folders, folder, true);
    if (!f) {
        return std::unexpected(std::move(f.error()));
    }
    return {};
}

std::vector<FolderId> folder_subtree(std::span<const Folder> folders, const FolderId& root) {
    std::vector<FolderId> out{root};
    for (std::size_t i = 0; i < out.size(); ++i) {
        for (const Folder& f : folders) {
            if (f.parent && *f.parent == out[i] && !contains(out, f.id)) {
                out.push_back(f.id);
            }
        }
    }
    return out;
}

bool folder_in_trash(std::span<const Folder> folders, const FolderId& folder) {
    for (const Folder& f : folders) {
        if (f.role == FolderRole::Trash && contains(folder_subtree(folders, f.id), folder)) {
            return true;
        }
    }
    return false;
}

} // namespace ostrel_core::store
