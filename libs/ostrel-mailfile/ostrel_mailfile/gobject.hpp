#pragma once

// Owning handles for the GObjects and GLib allocations of the MIME parser and the compound-file
// reader: every reference is released where its handle ends.

#include <glib-object.h>
#include <memory>

namespace ostrel_mailfile::gobject {

struct Unref {
    void operator()(gpointer p) const noexcept {
        if (p) {
            g_object_unref(p);
        }
    }
};

// Holds one reference; adopts the reference a constructor or a `_new` call returns.
template <class T> using Ptr = std::unique_ptr<T, Unref>;

// Takes an additional reference to an object owned elsewhere.
template <class T> Ptr<T> retain(T* p) {
    if (p) {
        g_object_ref(p);
    }
    return Ptr<T>(p);
}

struct Free {
    void operator()(gpointer p) const noexcept { g_free(p); }
};

// A string or buffer the caller must g_free.
using Chars = std::unique_ptr<char, Free>;

struct ErrorFree {
    void operator()(GError* e) const noexcept {
        if (e) {
            g_error_free(e);
        }
    }
};
using Error = std::unique_ptr<GError, ErrorFree>;

} // namespace ostrel_mailfile::gobject
