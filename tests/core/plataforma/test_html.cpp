#include "core/plataforma/html.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pf = core::plataforma;

TEST(EscaparHtml, EscribeLasCincoEntidadesYDejaLoDemas) {
    const struct {
        std::string entrada, esperado;
    } casos[] = {
        {"", ""},
        {"Ferretería López", "Ferretería López"},  // UTF-8 kept byte for byte
        {"O'Brien & <Hijos> \"SA\"", "O&#x27;Brien &amp; &lt;Hijos&gt; &quot;SA&quot;"},
        {"&amp;", "&amp;amp;"},  // an entity in the data is text, not markup
        {"<b>ñ</b>", "&lt;b&gt;ñ&lt;/b&gt;"},
    };
    for (const auto& c : casos) EXPECT_EQ(pf::escapar_html(c.entrada), c.esperado) << c.entrada;
}
