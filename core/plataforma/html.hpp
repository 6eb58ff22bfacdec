#pragma once
// Text from the data placed inside rich text (HTML) for the screens.
#include <string>
#include <string_view>

namespace core::plataforma {

// & < > " ' written as entities (&amp; &lt; &gt; &quot; &#x27;); every other
// byte, UTF-8 included, kept as it is.
std::string escapar_html(std::string_view texto);

}  // namespace core::plataforma
