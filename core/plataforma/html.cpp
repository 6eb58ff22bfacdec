/*
 * Replaces the five characters that carry meaning in HTML with entities in a single pass, so an
 * ampersand it has just written is never escaped again.
 */
#include "core/plataforma/html.hpp"

namespace core::plataforma {

std::string escapar_html(std::string_view texto) {
    std::string r;
    r.reserve(texto.size() + texto.size() / 8);
    for (const char c : texto) {
        switch (c) {
            case '&': r += "&amp;"; break;
            case '<': r += "&lt;"; break;
            case '>': r += "&gt;"; break;
            case '"': r += "&quot;"; break;
            case '\'': r += "&#x27;"; break;
            default: r += c;
        }
    }
    return r;
}

}  // namespace core::plataforma
