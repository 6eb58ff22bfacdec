/*
 * Reads sheet names and whole worksheets from Excel workbooks, which are zip archives of XML
 * parts. Control runs from the package relationships to the workbook part, then to the styles and
 * shared strings, which must be loaded before the sheet because its cells refer to both by index.
 * One row builder, LectorHoja, turns elements into typed columns, and two parsers can feed it: a
 * strict hand-written scanner and expat. When the scanner meets something it does not handle it
 * throws Recurrir, and the sheet is read again from its start with expat and a new builder. Parts
 * are inflated chunk by chunk under the limits of the options, and the first non-empty row becomes
 * the header.
 */
#include "core/plataforma/xlsx.hpp"

#include <expat.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <type_traits>

#include "core/plataforma/errores.hpp"
#include "core/plataforma/formato.hpp"

namespace core::plataforma::xlsx {

namespace {

// Used both for a wrong file signature and for an archive that the zip library cannot open or
// describe.
const std::string MSG_NO_LIBRO = "El archivo no es un libro de Excel válido (.xlsx o .xlsm) o está dañado.";
const std::string MSG_PROTEGIDO =
    "El libro de Excel está protegido con contraseña o cifrado. Guárdalo sin contraseña como .xlsx e inténtalo de "
    "nuevo.";

// Callers pass the detail as the end of the sentence, with its own full stop.
[[noreturn]] void danado(const std::string& detalle) { throw ErrorValor("El libro de Excel está dañado: " + detalle); }

// Drops a namespace prefix, so that "x:row" and "row" compare equal. The result points into
// `nombre` and lives no longer than it does.
const char* local(const char* nombre) {
    const char* p = std::strrchr(nombre, ':');
    return p ? p + 1 : nombre;
}

bool es(const char* nombre, const char* local_buscado) { return std::strcmp(local(nombre), local_buscado) == 0; }

// The value of the attribute whose local name is `buscado`; with `con_prefijo`
// only a prefixed one ("r:id").
const char* atributo(const char** atts, const char* buscado, bool con_prefijo = false) {
    // Expat gives names and values alternately, closed by a null name, hence the steps of two. An
    // unprefixed search skips prefixed names, so "r:id" is not taken for a plain "id", and the
    // other way round.
    for (int i = 0; atts[i]; i += 2) {
        const bool prefijo = std::strchr(atts[i], ':') != nullptr;
        if (con_prefijo && !prefijo) continue;
        if (!con_prefijo && prefijo) continue;
        if (std::strcmp(local(atts[i]), buscado) == 0) return atts[i + 1];
    }
    return nullptr;
}

// A cell's text may not outgrow what a table cell holds; checked as the text
// arrives, so a hostile cell is refused before it is held whole.
void vigilar_celda(std::size_t tenido, std::size_t llega) {
    // Written as a subtraction from the limit, with `tenido` capped first, so that neither side
    // can wrap around. Text that reaches the limit exactly is still accepted.
    if (llega > ColumnaCeldas::MAX_TEXTO - std::min(tenido, ColumnaCeldas::MAX_TEXTO))
        throw ErrorValor("El archivo tiene una celda de más de 16 MB; no se puede leer.");
}

// Takes both letter cases and returns -1 for a character that is no hex digit, which its caller
// reads as "not an escape".
int valor_hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The UTF-16 unit of an escape "_xHHHH_" at s[i], or -1.
long unidad_escapada(const std::string& s, std::size_t i) {
    // An escape is 7 bytes long, and the size test comes first so that the indexes after it stay
    // inside the string. It also lets callers ask about a position past the end. Example:
    // "_x000D_" gives 13.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long v = 0;
    for (std::size_t k = i + 2; k < i + 6; ++k) {
        const int d = valor_hex(s[k]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// Writes code point v as UTF-8 to `salida`; returns the number of bytes.
int utf8(std::uint32_t v, char* salida) {
    // `salida` needs room for 4 bytes. Surrogates and values above U+10FFFF are not checked here,
    // so callers rule them out first. Example: U+20AC falls in the three-byte range and becomes E2
    // 82 AC.
    if (v < 0x80) {
        salida[0] = char(v);
        return 1;
    }
    if (v < 0x800) {
        salida[0] = char(0xC0 | (v >> 6));
        salida[1] = char(0x80 | (v & 0x3F));
        return 2;
    }
    if (v < 0x10000) {
        salida[0] = char(0xE0 | (v >> 12));
        salida[1] = char(0x80 | ((v >> 6) & 0x3F));
        salida[2] = char(0x80 | (v & 0x3F));
        return 3;
    }
    salida[0] = char(0xF0 | (v >> 18));
    salida[1] = char(0x80 | ((v >> 12) & 0x3F));
    salida[2] = char(0x80 | ((v >> 6) & 0x3F));
    salida[3] = char(0x80 | (v & 0x3F));
    return 4;
}

// The four-byte buffer covers the longest sequence that `utf8` writes.
void agregar_utf8(std::string& r, std::uint32_t v) {
    char b[4];
    r.append(b, static_cast<std::size_t>(utf8(v, b)));
}

// Spreadsheet programs write characters that XML cannot carry in a cell's
// text as "_xHHHH_" (a UTF-16 unit in hex; "_x000D_" is a carriage return)
// and a literal "_xHHHH_" as "_x005F_xHHHH_". Decodes them in place; a lone
// surrogate stays as written.
void decodificar_escapes(std::string& s) {
    // Text without "_x" returns at once, without a copy. Otherwise decoding starts at the first
    // candidate, since nothing before it can change.
    std::size_t i = s.find("_x");
    if (i == std::string::npos) return;
    std::string r = s.substr(0, i);
    while (i < s.size()) {
        // Decoded characters go to `r` and are not scanned again, which is what makes the escaped
        // underscore work: in "_x005F_x000D_" the first seven bytes give "_", and the remaining
        // "x000D_" no longer starts with an underscore, so the result is the literal "_x000D_".
        const long u = unidad_escapada(s, i);
        // No escape here, or a low surrogate without a high one before it: one byte is copied and
        // the search goes on at the next.
        if (u < 0 || (u >= 0xDC00 && u <= 0xDFFF)) {
            r.push_back(s[i++]);
            continue;
        }
        if (u >= 0xD800 && u <= 0xDBFF) {
            // A high surrogate counts only with a low one in the escape right after it. At the end
            // of the text the call returns -1, which also fails the range test below.
            const long baja = unidad_escapada(s, i + 7);
            if (baja < 0xDC00 || baja > 0xDFFF) {
                r.push_back(s[i++]);
                continue;
            }
            // Both halves make one code point. For "_xD83D__xDE00_" this is 0x10000 + (0x3D << 10)
            // + 0x200 = 0x1F600, and the two escapes take 14 bytes.
            agregar_utf8(r, 0x10000 + ((std::uint32_t(u) - 0xD800) << 10) + (std::uint32_t(baja) - 0xDC00));
            i += 14;
            continue;
        }
        agregar_utf8(r, std::uint32_t(u));
        i += 7;
    }
    s = std::move(r);
}

// ---- zip access -------------------------------------------------------------

class Zip {
public:
    // Looks at the first bytes before opening the archive, so that a protected workbook gets its
    // own message instead of the general one. The inner block closes the stream before the zip
    // library opens the same path.
    Zip(const std::filesystem::path& ruta, const Opciones& op) : op_(op) {
        {
            std::ifstream f(ruta, std::ios::binary);
            if (!f) throw ErrorValor("No se pudo abrir el archivo: " + ruta.string());
            unsigned char m[8] = {0};
            f.read(reinterpret_cast<char*>(m), 8);
            static const unsigned char CFB[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
            // This test must come before the "PK" one, which such a file would also fail, but with
            // the message for something that is no workbook.
            if (f.gcount() == 8 && std::memcmp(m, CFB, 8) == 0) throw ErrorValor(MSG_PROTEGIDO);
            if (f.gcount() < 4 || m[0] != 'P' || m[1] != 'K') throw ErrorValor(MSG_NO_LIBRO);
        }
        int error = 0;
        z_ = zip_open(ruta.c_str(), ZIP_RDONLY, &error);
        if (!z_) throw ErrorValor(MSG_NO_LIBRO);
    }
    ~Zip() {
        // Discarding closes the archive without writing anything back.
        if (z_) zip_discard(z_);
    }
    // The object owns the archive handle, and a copy would close it twice.
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    // Part names are compared without regard to case, here as in `tamano` and `leer`, so a part
    // found by one is found by the others.
    bool existe(const std::string& parte) const { return zip_name_locate(z_, parte.c_str(), ZIP_FL_NOCASE) >= 0; }

    // The inflated size the zip declares for a part (0 when it declares none).
    std::uint64_t tamano(const std::string& parte) const {
        const zip_int64_t indice = zip_name_locate(z_, parte.c_str(), ZIP_FL_NOCASE);
        zip_stat_t st;
        zip_stat_init(&st);
        if (indice < 0 || zip_stat_index(z_, static_cast<zip_uint64_t>(indice), 0, &st) != 0) return 0;
        return (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
    }

    // Inflates one part chunk by chunk: `buffer(n)` gives where the next n
    // bytes go, `consumir(k)` takes the k bytes written there and returns
    // false to stop.
    template <class B, class F>
    void leer(const std::string& parte, B&& buffer, F&& consumir) {
        // A missing part is an error here, so callers for which a part is optional ask `existe`
        // first.
        const zip_int64_t indice = zip_name_locate(z_, parte.c_str(), ZIP_FL_NOCASE);
        if (indice < 0) danado("falta la parte " + parte + ".");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, static_cast<zip_uint64_t>(indice), 0, &st) != 0) throw ErrorValor(MSG_NO_LIBRO);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw ErrorValor(MSG_PROTEGIDO);
        // The declared size refuses an oversized part before anything is inflated. It is only what
        // the archive says of itself, so the loop below counts the real bytes as well.
        if ((st.valid & ZIP_STAT_SIZE) && st.size > op_.limite_parte) demasiado_grande(parte);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z_, static_cast<zip_uint64_t>(indice), 0),
                                                            zip_fclose);
        if (!f) {
            // The archive's error code tells a part that needs a password from one that is broken,
            // and the user gets a different message for each.
            const int ze = zip_error_code_zip(zip_get_error(z_));
            if (ze == ZIP_ER_ENCRNOTSUPP || ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_WRONGPASSWD)
                throw ErrorValor(MSG_PROTEGIDO);
            danado("no se pudo abrir la parte " + parte + ".");
        }
        // At least one byte is asked for each time. With a block of 0 the read would return 0,
        // which the loop takes for the end of the part.
        const std::size_t BLOQUE = std::max<std::size_t>(op_.bloque, 1);
        std::uint64_t total = 0;
        while (true) {
            // `buffer` is called once more than `consumir`, because the read that finds the end of
            // the part also needs a destination.
            char* destino = buffer(BLOQUE);
            const zip_int64_t n = zip_fread(f.get(), destino, BLOQUE);
            if (n < 0) danado("no se pudo descomprimir la parte " + parte + ".");
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            // Checked before the bytes are handed on, so the consumer never receives a chunk that
            // goes past the limit.
            if (total > op_.limite_parte) demasiado_grande(parte);
            // When the consumer stops early, the rest of the part is not inflated, and closing the
            // handle is left to the smart pointer.
            if (!consumir(static_cast<std::size_t>(n))) return;
        }
    }

private:
    [[noreturn]] void demasiado_grande(const std::string& parte) const {
        throw ErrorValor("El libro de Excel no se leerá: la parte " + parte + " ocupa más de " +
                         std::to_string(op_.limite_parte / (1024 * 1024)) +
                         " MB al descomprimirse (posible archivo malicioso).");
    }
    zip_t* z_ = nullptr;
    Opciones op_;
};

// ---- streaming XML ----------------------------------------------------------

class LectorXml {
public:
    // Base of the expat readers: a subclass receives the start and end of elements and, if it
    // overrides `texto`, the character data. Expat may deliver one text in several calls, so
    // subclasses append and do not assign.
    virtual ~LectorXml() = default;
    virtual void inicio(const char* nombre, const char** atts) = 0;
    virtual void fin(const char* nombre) = 0;
    virtual void texto(const char*, int) {}

    // Joins the zip and the parser: each chunk is inflated straight into expat's own buffer and
    // parsed there. It returns normally both at the end of the document and after `detener`, and
    // throws ErrorValor on malformed XML.
    void recorrer(Zip& zip, const std::string& parte) {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> p(XML_ParserCreate(nullptr),
                                                                                   XML_ParserFree);
        parser_ = p.get();
        // Expat's handlers are plain functions, so the object travels as user data and each lambda
        // casts it back to call the virtual method.
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_, [](void* u, const XML_Char* n, const XML_Char** a) { static_cast<LectorXml*>(u)->inicio(n, a); },
            [](void* u, const XML_Char* n) { static_cast<LectorXml*>(u)->fin(n); });
        XML_SetCharacterDataHandler(
            parser_, [](void* u, const XML_Char* s, int len) { static_cast<LectorXml*>(u)->texto(s, len); });
        bool detenido = false;
        auto revisar = [&](XML_Status st) {
            if (st == XML_STATUS_ERROR) {
                // A stop asked for by `detener` also comes back as an error status. It is told
                // apart by its code and ends the reading without an exception.
                if (XML_GetErrorCode(parser_) == XML_ERROR_ABORTED) {
                    detenido = true;
                    return;
                }
                danado("el XML de " + parte + " no es válido (línea " +
                       std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(parser_)) + ").");
            }
        };
        // expat keeps an unfinished tag whole in its buffer: one longer than
        // any cell may be is refused before it is held
        std::uint64_t leidos = 0;
        zip.leer(
            parte,
            [&](std::size_t n) {
                void* destino = XML_GetBuffer(parser_, static_cast<int>(n));
                if (!destino) throw std::bad_alloc();
                return static_cast<char*>(destino);
            },
            [&](std::size_t n) {
                revisar(XML_ParseBuffer(parser_, static_cast<int>(n), XML_FALSE));
                leidos += n;
                const XML_Index hecho = XML_GetCurrentByteIndex(parser_);
                // The difference between the bytes fed and the position of the current event is
                // what expat still holds unprocessed. It is not measured after a stop, when no
                // more data will be fed.
                if (!detenido && hecho >= 0 && leidos - static_cast<std::uint64_t>(hecho) > ColumnaCeldas::MAX_TEXTO)
                    danado("una etiqueta de " + parte + " ocupa más de 16 MB.");
                return !detenido;
            });
        // The empty final call tells expat that the document is over, which is when an element
        // left open is reported. After a stop it is skipped, as the document is incomplete on
        // purpose.
        if (!detenido) revisar(XML_Parse(parser_, nullptr, 0, XML_TRUE));
        parser_ = nullptr;
    }

protected:
    void detener() {
        // There is no parser when the elements come from EscanerHoja, and then this does nothing.
        // That route learns of the stop through `LectorHoja::detenido`.
        if (parser_) XML_StopParser(parser_, XML_FALSE);
    }

private:
    XML_Parser parser_ = nullptr;
};

// Relationships of one part: Id -> (Type, Target resolved against `base`).
struct Relacion {
    std::string tipo, destino;
};

// Builds the part name inside the archive. A target that starts with "/" ignores `base`, and ".."
// at the top has nothing to remove and is dropped. Example: base "xl/" with "../datos/./a.xml"
// gives "datos/a.xml".
std::string resolver(const std::string& base, const std::string& destino) {
    std::string ruta = !destino.empty() && destino[0] == '/' ? destino.substr(1) : base + destino;
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= ruta.size()) {
        // Without a further "/" the piece runs to the end of the path, and `i` then becomes size +
        // 1, which ends the loop.
        const std::size_t j = std::min(ruta.find('/', i), ruta.size());
        const std::string s = ruta.substr(i, j - i);
        if (s == "..") {
            if (!partes.empty()) partes.pop_back();
        } else if (!s.empty() && s != ".") {
            partes.push_back(s);
        }
        i = j + 1;
    }
    std::string r;
    for (const auto& s : partes) r += (r.empty() ? "" : "/") + s;
    return r;
}

// A part without a relationships file gives an empty map, not an error. An entry lacking Id or
// Target is skipped, and if an Id is repeated the last entry stays.
std::map<std::string, Relacion> leer_relaciones(Zip& zip, const std::string& parte, const std::string& base) {
    struct L : LectorXml {
        std::map<std::string, Relacion> r;
        std::string base;
        void inicio(const char* n, const char** a) override {
            if (!es(n, "Relationship")) return;
            const char* id = atributo(a, "Id");
            const char* tipo = atributo(a, "Type");
            const char* destino = atributo(a, "Target");
            if (id && destino) r[id] = {tipo ? tipo : "", resolver(base, destino)};
        }
        void fin(const char*) override {}
    } l;
    l.base = base;
    if (zip.existe(parte)) l.recorrer(zip, parte);
    return l.r;
}

// Relationship types are long URIs. Comparing their ending accepts a type whatever namespace comes
// before it.
bool termina_en(const std::string& s, const char* sufijo) {
    const std::size_t n = std::strlen(sufijo);
    return s.size() >= n && s.compare(s.size() - n, n, sufijo) == 0;
}

// `parte` stays empty when the workbook names a sheet whose relationship cannot be found. That
// becomes an error only if the sheet is asked for.
struct Hoja {
    std::string nombre, parte;
};

struct Libro {
    std::vector<Hoja> hojas;
    bool base_1904 = false;
    std::string estilos, textos;  // parts, empty when absent
};

// Finds the workbook part, then its sheets in workbook order and the parts for styles and texts.
// The conventional name "xl/workbook.xml" holds unless the package relationships point elsewhere.
Libro leer_libro(Zip& zip) {
    std::string parte_libro = "xl/workbook.xml";
    for (const auto& [id, rel] : leer_relaciones(zip, "_rels/.rels", ""))
        if (termina_en(rel.tipo, "/officeDocument")) parte_libro = rel.destino;
    if (!zip.existe(parte_libro)) danado("falta la parte " + parte_libro + ".");
    const auto barra = parte_libro.rfind('/');
    // Relationship files sit in a "_rels" folder beside their part. For "xl/workbook.xml" the base
    // is "xl/", the name "workbook.xml", and the file read next is "xl/_rels/workbook.xml.rels".
    const std::string base = barra == std::string::npos ? "" : parte_libro.substr(0, barra + 1);
    const std::string nombre = parte_libro.substr(base.size());
    auto rels = leer_relaciones(zip, base + "_rels/" + nombre + ".rels", base);

    struct L : LectorXml {
        std::vector<std::pair<std::string, std::string>> hojas;  // name, r:id
        bool base_1904 = false;
        bool en_hojas = false;
        void inicio(const char* n, const char** a) override {
            if (es(n, "workbookPr")) {
                const char* v = atributo(a, "date1904");
                // Without the attribute, or with another value, the workbook keeps the 1900 date
                // system.
                base_1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
            } else if (es(n, "sheets")) {
                en_hojas = true;
            } else if (en_hojas && es(n, "sheet")) {
                const char* nombre = atributo(a, "name");
                // The relationship id is the prefixed attribute ("r:id"), hence the last argument.
                const char* id = atributo(a, "id", true);
                hojas.emplace_back(nombre ? nombre : "", id ? id : "");
            }
        }
        void fin(const char* n) override {
            if (es(n, "sheets")) en_hojas = false;
        }
    } l;
    l.recorrer(zip, parte_libro);

    Libro libro;
    libro.base_1904 = l.base_1904;
    for (const auto& [nombre_hoja, id] : l.hojas) {
        // A sheet without a relationship is kept with an empty part, so that it is still listed.
        // One whose relationship is of another kind is left out.
        auto it = rels.find(id);
        if (it != rels.end() && !termina_en(it->second.tipo, "/worksheet")) continue;  // chart sheets, dialogs
        libro.hojas.push_back({nombre_hoja, it == rels.end() ? std::string() : it->second.destino});
    }
    for (const auto& [id, rel] : rels) {
        if (termina_en(rel.tipo, "/styles")) libro.estilos = rel.destino;
        if (termina_en(rel.tipo, "/sharedStrings")) libro.textos = rel.destino;
    }
    // A workbook that does not declare these relationships may still carry the parts under their
    // usual names. If neither is found the name stays empty, and the readers of styles and texts
    // return empty results.
    if (libro.estilos.empty() && zip.existe(base + "styles.xml")) libro.estilos = base + "styles.xml";
    if (libro.textos.empty() && zip.existe(base + "sharedStrings.xml")) libro.textos = base + "sharedStrings.xml";
    return libro;
}

// Date flag per cell style (index of cellXfs).
std::vector<char> leer_estilos(Zip& zip, const std::string& parte) {
    struct L : LectorXml {
        std::map<int, std::string> formatos;
        std::vector<int> xfs;
        // `xf` elements also appear in other lists of the styles part, such as cellStyleXfs. A
        // cell's style number is an index into cellXfs, so entries outside it must not be counted
        // or the indexes would shift.
        int nivel_xfs = 0;
        void inicio(const char* n, const char** a) override {
            if (es(n, "numFmt")) {
                const char* id = atributo(a, "numFmtId");
                const char* codigo = atributo(a, "formatCode");
                if (id) formatos[std::atoi(id)] = codigo ? codigo : "";
            } else if (es(n, "cellXfs")) {
                nivel_xfs = 1;
            } else if (nivel_xfs && es(n, "xf")) {
                const char* id = atributo(a, "numFmtId");
                // An entry without a format id still takes its place in the list, as format 0, to
                // keep the indexes aligned.
                xfs.push_back(id ? std::atoi(id) : 0);
            }
        }
        void fin(const char* n) override {
            if (es(n, "cellXfs")) nivel_xfs = 0;
        }
    } l;
    // No styles part means no date styles, and numbers then stay numbers.
    if (parte.empty() || !zip.existe(parte)) return {};
    l.recorrer(zip, parte);
    std::vector<char> r;
    r.reserve(l.xfs.size());
    for (int id : l.xfs) {
        // Codes are looked up after the whole part is read, so the order of its elements does not
        // matter. An id without a declared code passes an empty string, which makes
        // `es_formato_fecha` judge it by its number.
        auto it = l.formatos.find(id);
        r.push_back(es_formato_fecha(id, it == l.formatos.end() ? std::string() : it->second) ? 1 : 0);
    }
    return r;
}

// The workbook's shared strings, packed one after another in one buffer:
// a table of millions of short texts costs its bytes and four more each, not
// a string object per text. Bounded in count and bytes by the options. Both
// buffers are reserved once from the part's declared size (its texts cannot
// be longer, and each takes at least the 12 bytes of "<si><t/></si>"), so
// that they do not grow by copies whose freed predecessors the heap keeps;
// a part that declares less grows by doubling, never past its bound.
class TextosCompartidos {
public:
    // Both limits are capped at UINT32_MAX because the end positions are kept in 32 bits.
    TextosCompartidos(std::uint64_t max_textos, std::uint64_t max_bytes)
        : max_textos_(std::min<std::uint64_t>(max_textos, UINT32_MAX)),
          max_bytes_(std::min<std::uint64_t>(max_bytes, UINT32_MAX)) {}

    void reservar(std::uint64_t bytes_parte) {
        datos_.reserve(static_cast<std::size_t>(std::min(bytes_parte, max_bytes_)));
        finales_.reserve(static_cast<std::size_t>(std::min(bytes_parte / 12, max_textos_)));
    }

    std::size_t size() const { return finales_.size(); }
    // Each text runs from the previous end to its own. After adding "ab", "" and "cde" the ends
    // are 2, 2, 5, and text 2 is the 3 bytes from position 2. The index is not checked here, and
    // the view is valid only until the next `agregar`.
    std::string_view operator[](std::size_t i) const {
        const std::uint32_t inicio = i == 0 ? 0 : finales_[i - 1];
        return std::string_view(datos_).substr(inicio, finales_[i] - inicio);
    }

    void agregar(std::string_view texto) {
        // The stored bytes never exceed the maximum, so the subtraction cannot wrap. Passing this
        // test also guarantees that the capped growth below still leaves room for the new text.
        if (finales_.size() >= max_textos_ || texto.size() > max_bytes_ - datos_.size()) demasiados();
        if (datos_.size() + texto.size() > datos_.capacity())
            datos_.reserve(static_cast<std::size_t>(std::min<std::uint64_t>(
                std::max<std::uint64_t>(2 * datos_.capacity(), datos_.size() + texto.size()), max_bytes_)));
        // Without a reservation the ends grow to 1024 entries, then 2048 and so on, up to the
        // maximum count.
        if (finales_.size() == finales_.capacity())
            finales_.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(std::max<std::uint64_t>(2 * finales_.capacity(), 1024), max_textos_)));
        datos_.append(texto);
        finales_.push_back(static_cast<std::uint32_t>(datos_.size()));
    }

private:
    [[noreturn]] void demasiados() const {
        throw ErrorValor("El libro de Excel no se leerá: su tabla de textos compartidos pasa de " +
                         miles_entero(static_cast<std::int64_t>(max_textos_)) + " textos o de " +
                         miles_entero(static_cast<std::int64_t>(max_bytes_ / (1024 * 1024))) +
                         " MB, más de lo que puede ocupar una hoja de ventas (posible archivo dañado o malicioso).");
    }
    // `finales_` holds one end position per text and `datos_` the bytes of the texts with no
    // separators, so the two always grow together.
    std::uint64_t max_textos_, max_bytes_;
    std::string datos_;
    std::vector<std::uint32_t> finales_;
};

// Gathers each `si` element into one text. Rich text splits it over several `t` elements, which
// are joined in `actual`, while the phonetic guides inside `rPh` are left out.
TextosCompartidos leer_textos_compartidos(Zip& zip, const std::string& parte, const Opciones& opciones) {
    struct L : LectorXml {
        explicit L(const Opciones& o) : textos(o.limite_textos_compartidos, o.limite_bytes_compartidos) {}
        TextosCompartidos textos;
        std::string actual;
        bool en_si = false, en_t = false;
        int en_rph = 0;
        void inicio(const char* n, const char**) override {
            const char* l = local(n);
            if (std::strcmp(l, "si") == 0) {
                en_si = true;
                actual.clear();
            } else if (std::strcmp(l, "rPh") == 0) ++en_rph;
            else if (en_si && !en_rph && std::strcmp(l, "t") == 0) en_t = true;
        }
        void fin(const char* n) override {
            const char* l = local(n);
            if (std::strcmp(l, "si") == 0) {
                en_si = false;
                // Escapes are decoded once the text is complete, because an escape can arrive
                // split between two calls of `texto`.
                decodificar_escapes(actual);
                // An empty `si` is added too. Cells refer to texts by position, so skipping one
                // would shift those after it.
                textos.agregar(actual);
                actual.clear();
            } else if (std::strcmp(l, "rPh") == 0) --en_rph;
            else if (std::strcmp(l, "t") == 0) en_t = false;
        }
        void texto(const char* s, int n) override {
            // White space between elements also arrives as text, and only what is inside a counted
            // `t` belongs to the string.
            if (!en_t) return;
            vigilar_celda(actual.size(), static_cast<std::size_t>(n));
            actual.append(s, static_cast<std::size_t>(n));
        }
    } l(opciones);
    // A workbook without shared strings gives an empty table. A cell that then refers to one is
    // reported as damage in `terminar_celda`.
    if (parte.empty() || !zip.existe(parte)) return std::move(l.textos);
    l.textos.reservar(zip.tamano(parte));
    l.recorrer(zip, parte);
    // `textos` is a member of the local reader, so without the explicit move the whole table would
    // be copied.
    return std::move(l.textos);
}

// Returns nothing when the date or the hour and minute cannot be read, and the caller then keeps
// the text as it came. A fraction of a second or a zone mark after the seconds is not read.
std::optional<FechaHora> fecha_iso(std::string_view s) {
    // YYYY-MM-DD[THH:MM:SS[.fff]][Z]
    auto num = [&](std::size_t i, std::size_t n, int& v) {
        if (i + n > s.size()) return false;
        auto [p, ec] = std::from_chars(s.data() + i, s.data() + i + n, v);
        // The number must fill its whole width: "2" followed by a hyphen is not a two-digit month.
        return ec == std::errc() && p == s.data() + i + n;
    };
    int a, m, d, h = 0, mi = 0, se = 0;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !num(0, 4, a) || !num(5, 2, m) || !num(8, 2, d)) return {};
    if (m < 1 || m > 12 || d < 1 || d > 31) return {};
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{unsigned(m)},
                                          std::chrono::day{unsigned(d)}};
    // Rejects days that the month does not have, such as 30 February, which the simple range test
    // above lets through.
    if (!ymd.ok()) return {};
    std::int64_t us = 0;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, mi))
            return {};
        if (s.size() >= 19 && s[16] == ':' && num(17, 2, se)) {
        }
        // Microseconds since midnight. For "2024-03-05T13:30:00" this is (13 * 60 + 30) * 60 =
        // 48600 seconds, or 48,600,000,000.
        us = ((h * 60LL + mi) * 60 + se) * 1'000'000LL;
    }
    return FechaHora::desde(Fecha(a, unsigned(m), unsigned(d)), us);
}

// ---- one worksheet ----------------------------------------------------------

struct CeldaLeida {
    // One non-empty cell of the row being read. Its own text is kept as a position and a length,
    // since the row's buffer can move in memory while later cells are added to it.
    std::uint32_t columna = 0;
    Celda valor;
    bool propio = false;  // its text is in the row's buffer
    std::size_t inicio = 0, largo = 0;
};

// An attribute as the XML parser reports it: raw name, value with references
// replaced and white space normalised.
struct Atributo {
    // Both views belong to the parser that reports them and are valid only during the call to
    // `abrir`, so whatever must last is converted or copied there.
    std::string_view nombre, valor;
};

// atoi() on a string view: leading white space, a sign, digits; saturated.
int entero_c(std::string_view s) {
    // Stops at the first character that is no digit, so "12x" gives 12 and an empty string gives
    // 0.
    std::size_t i = 0;
    while (i < s.size() && (s[i] == ' ' || (s[i] >= '\t' && s[i] <= '\r'))) ++i;
    bool negativo = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negativo = s[i++] == '-';
    long long v = 0;
    // Capping at 2^32 on each step keeps the next multiplication by 10 well inside 64 bits,
    // however many digits there are. The clamp at the end then brings the value into the range of
    // an int.
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) v = std::min<long long>(v * 10 + (s[i] - '0'), 1LL << 32);
    if (negativo) v = -v;
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

// Builds the table of one worksheet from the elements of its XML, whichever
// parser reports them (expat through LectorXml, or EscanerHoja).
class LectorHoja final : public LectorXml {
public:
    // The texts and the date flags are kept by reference, so both must outlive the reader. A limit
    // of 0 reads the header alone, and no limit reads the whole sheet.
    LectorHoja(const TextosCompartidos& compartidos, const std::vector<char>& fechas, bool base_1904,
               std::optional<std::size_t> limite)
        : compartidos_(compartidos), fechas_(fechas), base_1904_(base_1904), limite_(limite) {}

    // `l` is the local name (without prefix).
    void abrir(std::string_view l, const Atributo* a, std::size_t n) {
        // Elements with no meaning for the table are ignored. The state flags decide whether a
        // short name counts: `v` and `f` only inside a cell, `t` only inside an inline string and
        // outside its phonetic guides.
        if (l.empty()) return;
        switch (l[0]) {
            case 'c':
                if (l.size() == 1) {
                    empezar_celda(a, n);
                    return;
                }
                break;
            case 'v':
                if (l.size() == 1 && en_celda_) {
                    capturar_ = true;
                    valor_.clear();
                    return;
                }
                break;
            case 'f':
                if (l.size() == 1 && en_celda_) {
                    // `con_formula_` stays set until the next cell starts, so that
                    // `terminar_celda` knows a formula was there. `en_formula_` lasts only while
                    // its text is being captured.
                    capturar_ = en_formula_ = con_formula_ = true;
                    formula_.clear();
                    return;
                }
                break;
            case 't':
                if (l.size() == 1 && en_is_ && !en_rph_) {
                    // The value is not cleared here, unlike for `v`, because an inline string may
                    // be split over several `t` elements. Clearing is done once, at `is`.
                    capturar_ = true;
                    return;
                }
                break;
            case 'i':
                if (l == "is" && en_celda_) {
                    en_is_ = true;
                    valor_.clear();
                    return;
                }
                break;
            case 'd':
                if (l == "dimension") {
                    leer_dimension(a, n);
                    return;
                }
                break;
            case 'r':
                if (l == "row") {
                    // The row number is not read, so a gap between two row numbers adds no blank
                    // records.
                    n_fila_ = 0;
                    return;
                }
                if (l == "rPh") {
                    ++en_rph_;
                    return;
                }
                break;
            default: break;
        }
    }

    void cerrar(std::string_view l) {
        if (l.size() == 1) {
            // One reset serves the three elements whose text is captured, as capture never
            // continues from one of them into the next.
            if (l[0] == 'v' || l[0] == 't' || l[0] == 'f') capturar_ = en_formula_ = false;
            else if (l[0] == 'c') terminar_celda();
            return;
        }
        if (l == "is") {
            en_is_ = false;
            return;
        }
        if (l == "rPh") {
            --en_rph_;
            return;
        }
        if (l == "row") {
            terminar_fila();
            return;
        }
    }

    void agregar_texto(const char* s, std::size_t n) {
        if (!capturar_) return;
        // A formula and its value are kept apart, each under its own size check, because the value
        // decides the cell and the formula is used only when there is none.
        std::string& destino = en_formula_ ? formula_ : valor_;
        vigilar_celda(destino.size(), n);
        destino.append(s, n);
    }
    bool capturando() const { return capturar_; }
    // Whether the row limit has been reached: nothing more is wanted.
    bool detenido() const { return detenido_; }

    void inicio(const char* n, const char** a) override {
        atributos_.clear();
        // Expat's array of pointers is turned into the same list that EscanerHoja builds, so that
        // `abrir` has a single form to deal with. The vector is reused from one element to the
        // next.
        for (int i = 0; a[i]; i += 2) atributos_.push_back({a[i], a[i + 1]});
        abrir(local(n), atributos_.data(), atributos_.size());
    }
    void fin(const char* n) override { cerrar(local(n)); }
    void texto(const char* s, int n) override { agregar_texto(s, static_cast<std::size_t>(n)); }

    // Call it once, after the reading has ended: the columns are moved out into the table. A sheet
    // with a header and no further rows gives a table of 0 rows, while one without any filled cell
    // is an error.
    TablaCeldas tabla(const std::string& hoja) {
        if (!hay_encabezado_) throw ErrorValor("La hoja '" + hoja + "' está vacía: no tiene encabezados ni registros.");
        std::vector<std::string> etiquetas = encabezado_;
        // Rows may be wider than the header. The additional columns start with an empty label, and
        // `etiquetas_unicas` settles the final names.
        etiquetas.resize(columnas_.size());
        etiquetas = etiquetas_unicas(std::move(etiquetas));
        TablaCeldas t;
        t.fijar_filas(filas_);
        for (std::size_t j = 0; j < columnas_.size(); ++j) {
            columnas_[j].renombrar(etiquetas[j]);
            t.agregar_columna(std::move(columnas_[j]));
        }
        return t;
    }

private:
    void empezar_celda(const Atributo* a, std::size_t n) {
        en_celda_ = true;
        con_formula_ = false;
        tipo_ = 'n';
        estilo_ = -1;
        valor_.clear();
        // The reference is optional in a cell. Without a usable one the cell goes right after the
        // previous one.
        std::uint32_t col = siguiente_columna_;
        for (std::size_t i = 0; i < n; ++i) {
            const std::string_view nom = a[i].nombre, v = a[i].valor;
            if (nom.size() != 1) continue;
            if (nom[0] == 'r') {
                // letters up to 16384 (XFD); stop counting once beyond
                std::uint32_t c = 0;
                std::size_t k = 0;
                for (; k < v.size() && v[k] >= 'A' && v[k] <= 'Z'; ++k)
                    c = std::min<std::uint32_t>(c * 26 + std::uint32_t(v[k] - 'A' + 1), 1u << 20);
                // Letters are digits in base 26 starting from A = 1: "AB7" gives 1 * 26 + 2 = 28,
                // which is column 27 counted from 0. A reference beyond the last column keeps the
                // default position.
                if (k > 0 && c >= 1 && c <= 16384) col = c - 1;
            } else if (nom[0] == 't') {
                // Each type becomes one letter for the switch in `terminar_celda`. Note that
                // "str", the text result of a formula, becomes 'f', and that an unknown type is
                // read as a number.
                tipo_ = v == "s"           ? 's'
                        : v == "str"       ? 'f'
                        : v == "inlineStr" ? 'i'
                        : v == "b"         ? 'b'
                        : v == "e"         ? 'e'
                        : v == "d"         ? 'd'
                                           : 'n';
            } else if (nom[0] == 's') {
                estilo_ = entero_c(v);
            }
        }
        columna_ = col;
        siguiente_columna_ = col + 1;
    }

    // Turns the captured text into a typed cell and adds it to the row, unless it is null. Text of
    // the cell's own goes to the row's buffer, with an empty view in its place until the row ends.
    void terminar_celda() {
        en_celda_ = false;
        capturar_ = false;
        Celda v;
        bool propio = false;
        // Taken before anything is appended, so that the cell's length can be worked out at the
        // end as the growth of the buffer.
        const std::size_t inicio = texto_fila_.size();
        switch (tipo_) {
            case 's': {
                if (valor_.empty()) break;
                std::size_t idx = 0;
                auto [p, ec] = std::from_chars(valor_.data(), valor_.data() + valor_.size(), idx);
                // The bounds check belongs here because the text table does not make one. An index
                // equal to the size is already out of range.
                if (ec != std::errc() || idx >= compartidos_.size())
                    danado("una celda apunta a un texto compartido inexistente.");
                // The view points straight into the shared table, which outlives the reader, so a
                // text repeated in many cells is not copied into the row's buffer.
                v = Celda::de_texto(compartidos_[idx]);
                break;
            }
            case 'f':
            case 'i':
            case 'e':
                // An error code such as "#N/A" is kept as plain text, with no escape decoding.
                if (tipo_ != 'e') decodificar_escapes(valor_);
                propio = !valor_.empty();
                texto_fila_ += valor_;
                v = Celda::de_texto({});
                break;
            case 'b':
                v = Celda::de_booleano(valor_ == "1" || valor_ == "true");
                // A boolean cell without a value is null, not false.
                if (valor_.empty()) v = Celda::nula();
                break;
            case 'd':
                // A date that cannot be read is kept as its original text, so the value is not
                // lost.
                if (auto f = fecha_iso(valor_)) v = Celda::de_fecha_hora(*f);
                else if (!valor_.empty()) {
                    propio = true;
                    texto_fila_ += valor_;
                    v = Celda::de_texto({});
                }
                break;
            default: v = numero(propio);
        }
        // Empty text counts as no value. A cell whose text is in the row's buffer also has an
        // empty view at this point, hence the test of `propio`.
        if (v.tipo == TipoCelda::texto && v.texto.empty() && !propio) v = Celda::nula();
        if (v.tipo == TipoCelda::nulo && con_formula_) {
            // A formula saved without its value: the cell is not empty, and
            // its text, the formula, is what the intake finds unreadable.
            propio = true;
            // A formula "A1+B1" without a saved value is stored as the text "=A1+B1".
            texto_fila_ += '=';
            texto_fila_ += formula_.empty() ? std::string_view("fórmula sin calcular") : std::string_view(formula_);
            v = Celda::de_texto({});
        }
        // Null cells are not stored. Their place is filled when the row is spread over the
        // columns.
        if (v.tipo == TipoCelda::nulo) return;
        // The slots of `fila_` are reused from row to row and `n_fila_` says how many are in use,
        // so the vector grows only when a row has more cells than any before it.
        if (n_fila_ == fila_.size()) fila_.emplace_back();
        CeldaLeida& c = fila_[n_fila_++];
        c.columna = columna_;
        c.valor = v;
        c.propio = propio;
        c.inicio = inicio;
        c.largo = texto_fila_.size() - inicio;
    }

    // Tries an integer, then a real, and falls back to text: "12" gives the integer 12, "1.5" a
    // real and "12 kg" a text. `propio` is set only in the last case.
    Celda numero(bool& propio) {
        std::string_view s = valor_;
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        if (s.empty()) return Celda::nula();
        // The style is -1 when the cell has none, and it may exceed the list in a damaged
        // workbook. Both cases count as "not a date".
        const bool fecha = estilo_ >= 0 && static_cast<std::size_t>(estilo_) < fechas_.size() && fechas_[estilo_];
        if (!fecha && s.find_first_of(".eE") == std::string_view::npos) {
            std::int64_t e;
            // `from_chars` does not accept a leading plus sign, so it is skipped by hand. An
            // integer too large for 64 bits fails here and goes on to be read as a real.
            auto [p, ec] = std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), e);
            if (ec == std::errc() && p == s.data() + s.size()) return Celda::de_entero(e);
        }
        double d;
        auto [p, ec] = std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), d);
        if (ec != std::errc() || p != s.data() + s.size()) {
            propio = true;
            texto_fila_.append(s);
            return Celda::de_texto({});
        }
        // A serial outside the range of dates stays a plain number.
        if (fecha)
            if (auto f = fecha_desde_serial(d, base_1904_)) return Celda::de_fecha_hora(*f);
        return Celda::de_real(d);
    }

    void terminar_fila() {
        // Reset even for an empty row, so that the next one starts at the first column.
        siguiente_columna_ = 0;
        // Clears the row's buffer on each way out of this method. It must not happen earlier, as
        // the cells' views point into that buffer while they are handed to the columns.
        struct Limpiar {
            std::string& t;
            ~Limpiar() { t.clear(); }
        } limpiar{texto_fila_};
        if (n_fila_ == 0) return;  // an empty row
        // texts kept in the row's buffer are referenced only now, once it is stable
        for (std::size_t k = 0; k < n_fila_; ++k)
            if (fila_[k].propio)
                fila_[k].valor.texto = std::string_view(texto_fila_).substr(fila_[k].inicio, fila_[k].largo);
        // The width comes from the highest column used, not from the number of cells: a row with
        // only A and D filled is 4 wide.
        std::uint32_t ancho = 0;
        for (std::size_t k = 0; k < n_fila_; ++k) ancho = std::max(ancho, fila_[k].columna + 1);
        if (!hay_encabezado_) {
            // The first row with any cell becomes the header, and its cells are stored as text
            // whatever their type. Empty rows above it have already been skipped.
            hay_encabezado_ = true;
            encabezado_.assign(ancho, std::string());
            for (std::size_t k = 0; k < n_fila_; ++k) encabezado_[fila_[k].columna] = texto_de(fila_[k].valor);
            asegurar_columnas(ancho);
            n_fila_ = 0;
            if (limite_ && *limite_ == 0) parar();
            return;
        }
        asegurar_columnas(ancho);
        // One slot per column, null where the row has no cell. If a column appears twice in a row,
        // the later cell replaces the earlier one.
        densa_.assign(columnas_.size(), nullptr);
        for (std::size_t k = 0; k < n_fila_; ++k) densa_[fila_[k].columna] = &fila_[k].valor;
        // Each column receives exactly one entry per row, a value or a null, which keeps them all
        // at the same length.
        for (std::size_t j = 0; j < columnas_.size(); ++j) {
            if (densa_[j]) columnas_[j].agregar(*densa_[j]);
            else columnas_[j].agregar_nulo();
        }
        ++filas_;
        n_fila_ = 0;
        // Done once, after enough rows to estimate the size of the texts. With a row limit it is
        // skipped, as the declared size may be far above what will be read.
        if (filas_ == MUESTRA && !limite_) reservar();
        if (limite_ && filas_ >= *limite_) parar();
    }

    void parar() {
        // The flag stops EscanerHoja and `detener` stops expat, so both are needed, whichever
        // parser is at work.
        detenido_ = true;
        detener();
    }

    static constexpr std::size_t MUESTRA = 256;

    // <dimension ref="A1:AA1000001">: the last row, to size the columns.
    void leer_dimension(const Atributo* a, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            if (a[i].nombre != "ref") continue;
            std::string_view ref = a[i].valor;
            const auto dos_puntos = ref.rfind(':');
            // In "A1:AA1000001" this leaves "AA1000001", and without its letters 1000001. A
            // reference to a single cell has no colon and is taken as it is.
            if (dos_puntos != std::string_view::npos) ref.remove_prefix(dos_puntos + 1);
            while (!ref.empty() && ref[0] >= 'A' && ref[0] <= 'Z') ref.remove_prefix(1);
            std::size_t fila = 0;
            std::from_chars(ref.data(), ref.data() + ref.size(), fila);
            // Larger figures are ignored, because the declaration is only a hint and would
            // otherwise lead to a huge reservation.
            if (fila <= 100'000'000) ultima_fila_declarada_ = fila;
            return;
        }
    }

    // After the first rows, sizes every column for the rows the sheet declares.
    void reservar() {
        // A declaration that is missing, or smaller than the rows already read, gives nothing to
        // prepare for.
        if (ultima_fila_declarada_ <= filas_) return;
        const std::size_t filas = ultima_fila_declarada_;
        // The text size is projected from the rows read so far, plus 5 percent. With 2560 bytes in
        // 256 rows and 100000 rows declared, the column reserves 10 * 100000 * 1.05 = 1,050,000
        // bytes.
        for (auto& c : columnas_)
            c.reservar(filas,
                       static_cast<std::size_t>(double(c.bytes_texto()) / double(filas_) * double(filas) * 1.05));
    }

    void asegurar_columnas(std::size_t ancho) {
        while (columnas_.size() < ancho) {
            ColumnaCeldas c;
            // A column that first appears in a later row is filled with nulls for the rows already
            // stored. `filas_` must therefore not yet include the current row when this runs.
            for (std::size_t i = 0; i < filas_; ++i) c.agregar_nulo();
            columnas_.push_back(std::move(c));
        }
    }

    const TextosCompartidos& compartidos_;
    const std::vector<char>& fechas_;
    bool base_1904_;
    std::optional<std::size_t> limite_;

    // `en_celda_` and `en_is_` say where in the XML the reader is, and `capturar_` whether text
    // that arrives now is kept.
    bool en_celda_ = false, capturar_ = false, en_is_ = false, detenido_ = false;
    // A formula element in the cell, and its text (while `en_formula_`).
    bool con_formula_ = false, en_formula_ = false;
    std::string formula_;
    std::vector<Atributo> atributos_;
    int en_rph_ = 0;
    char tipo_ = 'n';
    int estilo_ = -1;
    std::uint32_t columna_ = 0, siguiente_columna_ = 0;
    std::string valor_;

    std::vector<CeldaLeida> fila_;
    // The number of entries of `fila_` that belong to the current row. Those after it are left
    // over from earlier, longer rows.
    std::size_t n_fila_ = 0;
    std::string texto_fila_;
    std::size_t ultima_fila_declarada_ = 0;  // from <dimension>, 0 when unknown
    std::vector<const Celda*> densa_;

    bool hay_encabezado_ = false;
    std::vector<std::string> encabezado_;
    std::vector<ColumnaCeldas> columnas_;
    // Rows stored so far, without the header.
    std::size_t filas_ = 0;
};

// ---- sheet scanner ------------------------------------------------------------

// Thrown by the scanner on anything it does not fully understand; the sheet is
// then read again from its start with expat, which gives the same cells or the
// same error.
struct Recurrir {};

// What each byte is in character data (K_TEXTO) and in attribute values (K_ATRIBUTO).
enum : unsigned char { LIBRE, MENOR, AMPERSAND, RETORNO, CORCHETE, COMILLA, ESPACIO, PROHIBIDO, MULTIBYTE };

template <bool en_atributo>
constexpr std::array<unsigned char, 256> clases() {
    // The table starts at zero, which is LIBRE, so a byte not set below is ordinary. LIBRE has to
    // stay the first name of the enumeration.
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c) t[c] = PROHIBIDO;
    for (int c = 0x80; c < 0x100; ++c) t[c] = MULTIBYTE;
    // A "<" ends character data but may not appear in an attribute value.
    t['<'] = en_atributo ? PROHIBIDO : MENOR;
    t['&'] = AMPERSAND;
    if (en_atributo) {
        t['\t'] = t['\n'] = t['\r'] = ESPACIO;
        t['"'] = t['\''] = COMILLA;
    } else {
        t['\t'] = t['\n'] = LIBRE;
        t['\r'] = RETORNO;
        // Marked so that the scanner can look for "]]>", which XML forbids in character data.
        t[']'] = CORCHETE;
    }
    return t;
}
constexpr auto K_TEXTO = clases<false>();
constexpr auto K_ATRIBUTO = clases<true>();

// Name characters: 1 may start a name, 2 may follow.
constexpr std::array<unsigned char, 256> K_NOMBRE = [] {
    std::array<unsigned char, 256> t{};
    // Lower-case letters are 32 above the upper-case ones in ASCII. The value 3 sets both bits, so
    // a letter may start a name or follow in it, while digits, "." and "-" may only follow.
    for (int c = 'A'; c <= 'Z'; ++c) t[c] = t[c + 32] = 3;
    t['_'] = 3;
    for (int c = '0'; c <= '9'; ++c) t[c] = 2;
    t['.'] = t['-'] = 2;
    return t;
}();

inline bool espacio(char c) { return c == ' ' || c == '\n' || c == '\t' || c == '\r'; }

// Length of the UTF-8 sequence starting at p (a byte >= 0x80) when it is a
// valid XML character, -1 when the data ends inside it; throws otherwise.
int largo_utf8(const char* p, const char* e) {
    const auto* u = reinterpret_cast<const unsigned char*>(p);
    const unsigned c = u[0];
    const std::ptrdiff_t hay = e - p;
    auto cont = [&](int i) { return (u[i] & 0xC0) == 0x80; };
    // Bytes below 0xC2 are either continuation bytes without a start or starts of overlong
    // two-byte forms.
    if (c < 0xC2) throw Recurrir{};
    if (c < 0xE0) {
        if (hay < 2) return -1;
        if (!cont(1)) throw Recurrir{};
        return 2;
    }
    if (c < 0xF0) {
        if (hay < 3) return -1;
        // The second byte also has limits: after E0 a low one would be an overlong form, and after
        // ED a high one would encode a surrogate.
        if (!cont(1) || !cont(2) || (c == 0xE0 && u[1] < 0xA0) || (c == 0xED && u[1] >= 0xA0) ||
            (c == 0xEF && u[1] == 0xBF && u[2] >= 0xBE))  // surrogates, U+FFFE, U+FFFF
            throw Recurrir{};
        return 3;
    }
    if (c < 0xF5) {
        if (hay < 4) return -1;
        // After F0 a low second byte would be an overlong form, and after F4 a high one would go
        // beyond U+10FFFF.
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && u[1] < 0x90) || (c == 0xF4 && u[1] >= 0x90))
            throw Recurrir{};
        return 4;
    }
    throw Recurrir{};
}

// The reference starting at p ('&'), one of the five predefined entities or a
// character reference, written as UTF-8 to `salida` (n bytes). Returns the
// position after its ';', nullptr when the data ends before it; throws on any
// other reference.
const char* referencia(const char* p, const char* e, char* salida, int& n) {
    // The search for ";" covers at most 40 bytes. If the data ends sooner the caller may wait for
    // more, but 40 bytes without a ";" are left to expat, so an endless reference cannot hold up
    // the scanner.
    const char* lim = e - p > 40 ? p + 40 : e;
    const auto* pc = static_cast<const char*>(std::memchr(p + 1, ';', static_cast<std::size_t>(lim - p - 1)));
    if (!pc) {
        if (lim == e) return nullptr;
        throw Recurrir{};
    }
    const std::string_view nom(p + 1, static_cast<std::size_t>(pc - p - 1));
    n = 1;
    if (nom == "lt") salida[0] = '<';
    else if (nom == "gt") salida[0] = '>';
    else if (nom == "amp") salida[0] = '&';
    else if (nom == "quot") salida[0] = '"';
    else if (nom == "apos") salida[0] = '\'';
    else {
        if (nom.size() < 2 || nom[0] != '#') throw Recurrir{};
        const bool hex = nom[1] == 'x';
        const std::size_t desde = hex ? 2 : 1;
        if (nom.size() == desde) throw Recurrir{};
        std::uint32_t v = 0;
        for (std::size_t i = desde; i < nom.size(); ++i) {
            const char c = nom[i];
            std::uint32_t d;
            if (c >= '0' && c <= '9') d = std::uint32_t(c - '0');
            else if (hex && c >= 'a' && c <= 'f') d = std::uint32_t(c - 'a' + 10);
            else if (hex && c >= 'A' && c <= 'F') d = std::uint32_t(c - 'A' + 10);
            else throw Recurrir{};
            v = v * (hex ? 16 : 10) + d;
            // Tested after each digit, so the value stays small enough for the next step to fit in
            // 32 bits. Example: "&#xE9;" gives 14 * 16 + 9 = 233, written as the two bytes C3 A9.
            if (v > 0x10FFFF) throw Recurrir{};
        }
        // Even as a reference, most control characters, the surrogates, U+FFFE and U+FFFF are not
        // allowed in XML 1.0.
        const bool valido = v == 0x9 || v == 0xA || v == 0xD || (v >= 0x20 && v <= 0xD7FF) ||
                            (v >= 0xE000 && v <= 0xFFFD) || v >= 0x10000;
        if (!valido) throw Recurrir{};
        n = utf8(v, salida);
    }
    return pc + 1;
}

// A tokenizer for worksheet XML, fed chunk by chunk, that checks the
// well-formedness rules expat checks and reports elements and text to a
// LectorHoja exactly as expat would. It takes UTF-8 without a DOCTYPE,
// comments, CDATA sections or processing instructions, element and attribute
// names of ASCII letters, digits, '_', '.', '-' with at most one prefix;
// anything else throws Recurrir, before the table is returned.
class EscanerHoja {
public:
    explicit EscanerHoja(LectorHoja& lector) : lector_(lector) {}

    // Where the next n bytes go: after the unread rest of the previous ones.
    char* buffer(std::size_t n) {
        // Moves the unread bytes to the front to make room. Pointers and views into the buffer are
        // worthless after this call, so none may be kept from one chunk to the next.
        if (ini_ > 0) {
            std::memmove(buf_.data(), buf_.data() + ini_, fin_ - ini_);
            fin_ -= ini_;
            ini_ = 0;
        }
        if (fin_ > MAXIMO_PENDIENTE) throw Recurrir{};  // a huge tag: leave it to expat
        // The vector grows and never shrinks, so its size is capacity here, and the valid bytes
        // are those between `ini_` and `fin_`.
        if (buf_.size() < fin_ + n) buf_.resize(fin_ + n);
        return buf_.data() + fin_;
    }

    // Takes n more bytes; false once the reader wants no more.
    bool consumir(std::size_t n) {
        fin_ += n;
        procesar(false);
        // Turns false once the row limit is reached, which makes `Zip::leer` stop inflating.
        return !lector_.detenido();
    }

    void terminar() {
        // After a stop the rest of the XML was never read, so its end cannot be checked.
        if (lector_.detenido()) return;
        procesar(true);
        // Unread bytes or an open root element mean that the document is cut short. Expat then
        // reads it again and words the error.
        if (ini_ != fin_ || !raiz_cerrada_) throw Recurrir{};
    }

private:
    static constexpr std::size_t MAXIMO_PENDIENTE = std::size_t{1} << 20;

    // Consumes as much as is complete and leaves `ini_` at the first byte still needed. `final`
    // says that no more data will come, so what would otherwise wait for the next chunk is then a
    // reason to give up.
    void procesar(bool final) {
        const char* p = buf_.data() + ini_;
        const char* const e = buf_.data() + fin_;
        if (!prologo_) {
            const char* q = prologo(p, e, final);
            if (!q) return;
            p = q;
        }
        while (p < e) {
            if (*p != '<') {
                p = texto(p, e, final);
                // Text that stops before a "<" has either run out of data or met something
                // unfinished, which waits for the next chunk.
                if (p == e || *p != '<') break;
            }
            const char* q = etiqueta(p, e);
            // An unfinished tag has reported nothing to the reader, so it can be scanned again
            // from its "<" when more bytes arrive.
            if (!q) {
                if (final) throw Recurrir{};
                break;
            }
            p = q;
            if (lector_.detenido()) break;
        }
        ini_ = static_cast<std::size_t>(p - buf_.data());
    }

    // An optional byte order mark and XML declaration at the very start.
    const char* prologo(const char* p, const char* e, bool final) {
        // Eight bytes are enough for the byte order mark (3) and "<?xml" (5). Returning null
        // leaves everything unread, and the next chunk starts over from the first byte.
        if (!final && e - p < 8) return nullptr;
        if (e - p >= 3 && std::memcmp(p, "\xEF\xBB\xBF", 3) == 0) p += 3;
        if (e - p >= 2 && p[0] == '<' && p[1] == '?') {
            const std::string_view resto(p, static_cast<std::size_t>(std::min<std::ptrdiff_t>(e - p, 1024)));
            const auto cierre = resto.find("?>");
            if (cierre == std::string_view::npos) {
                // The declaration must close within 1024 bytes. Until then the scanner waits, and
                // beyond that expat takes over.
                if (!final && resto.size() < 1024) return nullptr;
                throw Recurrir{};
            }
            if (resto.substr(0, 5) != "<?xml") throw Recurrir{};
            declaracion(resto.substr(5, cierre - 5));
            p += cierre + 2;
        }
        prologo_ = true;
        return p;
    }

    // version="1.0" [encoding="UTF-8"] [standalone="yes|no"]; nothing else.
    static void declaracion(std::string_view d) {
        std::size_t i = 0;
        auto blancos = [&] {
            const std::size_t j = i;
            while (i < d.size() && espacio(d[i])) ++i;
            return i > j;
        };
        auto pseudo = [&](std::string_view nombre, std::string_view& valor) {
            const std::size_t antes = i;
            // When the expected name does not come next, the position goes back to before the
            // blanks. That is how the optional parts can be tried one after another in their fixed
            // order.
            if (!blancos() || d.substr(i, nombre.size()) != nombre) {
                i = antes;
                return false;
            }
            i += nombre.size();
            blancos();
            if (i >= d.size() || d[i] != '=') throw Recurrir{};
            ++i;
            blancos();
            if (i >= d.size() || (d[i] != '"' && d[i] != '\'')) throw Recurrir{};
            const char comilla = d[i++];
            const auto k = d.find(comilla, i);
            if (k == std::string_view::npos) throw Recurrir{};
            valor = d.substr(i, k - i);
            i = k + 1;
            return true;
        };
        std::string_view v;
        if (!pseudo("version", v) || v != "1.0") throw Recurrir{};
        if (pseudo("encoding", v)) {
            if (v.size() != 5) throw Recurrir{};
            // The name of the encoding is compared without regard to case, so "utf-8" and "UTF-8"
            // both pass.
            for (std::size_t k = 0; k < 5; ++k)
                if (std::tolower(static_cast<unsigned char>(v[k])) != "utf-8"[k]) throw Recurrir{};
        }
        if (pseudo("standalone", v) && v != "yes" && v != "no") throw Recurrir{};
        blancos();
        // Anything left over, such as an unknown or misplaced part, sends the sheet to expat.
        if (i != d.size()) throw Recurrir{};
    }

    // Character data from p: passed on in pieces, references replaced and
    // line ends normalised. Returns the '<' that ends it, or where the data
    // ran out (an unfinished reference, line end or "]]" is left unread).
    const char* texto(const char* p, const char* e, bool final) {
        if (prof_ == 0) {  // outside the root only white space
            while (p < e && espacio(*p)) ++p;
            if (p < e && *p != '<') throw Recurrir{};
            return p;
        }
        // Start of the run not yet passed on. Ordinary bytes only move `p`, and the run goes to
        // the reader in one piece when something interrupts it.
        const char* s = p;
        auto pasar = [&](const char* a, const char* b) {
            if (b > a) lector_.agregar_texto(a, static_cast<std::size_t>(b - a));
        };
        while (p < e) {
            const unsigned char c = static_cast<unsigned char>(*p);
            switch (K_TEXTO[c]) {
                case LIBRE: ++p; continue;
                case MENOR: pasar(s, p); return p;
                case AMPERSAND: {
                    char sal[4];
                    int n = 0;
                    const char* q = referencia(p, e, sal, n);
                    if (!q) {
                        if (final) throw Recurrir{};
                        // The text before the unfinished reference is passed on now and the
                        // position returned is the "&", so nothing is reported twice when the scan
                        // resumes there.
                        pasar(s, p);
                        return p;
                    }
                    pasar(s, p);
                    pasar(sal, sal + n);
                    p = s = q;
                    continue;
                }
                case RETORNO:
                    // A carriage return at the end of the data waits for the next chunk, since a
                    // line feed right after it would belong to the same line end.
                    if (p + 1 == e && !final) {
                        pasar(s, p);
                        return p;
                    }
                    pasar(s, p);
                    pasar("\n", "\n" + 1);
                    p += (p + 1 < e && p[1] == '\n') ? 2 : 1;
                    s = p;
                    continue;
                case CORCHETE:  // "]]>" may not appear in text
                    if (e - p < 3 && !final) {
                        // With "]" or "]]" at the end of the data a ">" could still follow, so
                        // these bytes wait. A "]" followed by anything else is ordinary text.
                        if (e - p == 1 || p[1] == ']') {
                            pasar(s, p);
                            return p;
                        }
                    } else if (e - p >= 3 && p[1] == ']' && p[2] == '>') {
                        throw Recurrir{};
                    }
                    ++p;
                    continue;
                case MULTIBYTE: {
                    const int n = largo_utf8(p, e);
                    if (n < 0) {
                        if (final) throw Recurrir{};
                        pasar(s, p);
                        return p;
                    }
                    p += n;
                    continue;
                }
                // What remains are the control characters that XML does not allow.
                default: throw Recurrir{};
            }
        }
        pasar(s, p);
        return p;
    }

    // The end of the name at p, nullptr when the data ends inside it.
    static const char* nombre(const char* p, const char* e, const char*& dos_puntos) {
        dos_puntos = nullptr;
        if (p >= e) return nullptr;
        if (!(K_NOMBRE[static_cast<unsigned char>(*p)] & 1)) throw Recurrir{};
        ++p;
        while (p < e && K_NOMBRE[static_cast<unsigned char>(*p)]) ++p;
        if (p < e && *p == ':') {
            // Remembers where the prefix ends. A second colon is not taken as part of the name,
            // and the caller then rejects it as an unexpected character.
            dos_puntos = p++;
            if (p >= e) return nullptr;
            if (!(K_NOMBRE[static_cast<unsigned char>(*p)] & 1)) throw Recurrir{};
            ++p;
            while (p < e && K_NOMBRE[static_cast<unsigned char>(*p)]) ++p;
        }
        // A name that reaches the end of the data may go on in the next chunk, so it counts as
        // unfinished.
        return p < e ? p : nullptr;
    }

    // One tag at p ('<'): returns the position after it, nullptr when the
    // data ends inside it.
    const char* etiqueta(const char* p, const char* e) {
        if (e - p < 2) return nullptr;
        if (p[1] == '/') return etiqueta_final(p, e);
        if (p[1] == '!' || p[1] == '?') throw Recurrir{};  // comment, CDATA, DOCTYPE, instruction
        if (raiz_cerrada_) throw Recurrir{};               // a second root element
        const char* dp;
        const char* q = nombre(p + 1, e, dp);
        if (!q) return nullptr;
        const std::string_view elemento(p + 1, static_cast<std::size_t>(q - p - 1));
        // Has to be worked out before the attributes, because `dp` is reused for their names.
        const std::string_view local = dp ? std::string_view(dp + 1, static_cast<std::size_t>(q - dp - 1)) : elemento;
        atributos_.clear();
        bool decodificar = false;
        bool vacio = false;
        while (true) {
            const char* r = q;
            while (r < e && espacio(*r)) ++r;
            if (r >= e) return nullptr;
            if (*r == '>') {
                q = r + 1;
                break;
            }
            if (*r == '/') {
                if (r + 1 >= e) return nullptr;
                if (r[1] != '>') throw Recurrir{};
                q = r + 2;
                vacio = true;
                break;
            }
            // Without this, a="1"b="2" would pass, as nothing else asks for a blank between two
            // attributes.
            if (r == q) throw Recurrir{};  // attributes are separated by white space
            const char* fn = nombre(r, e, dp);
            if (!fn) return nullptr;
            const std::string_view an(r, static_cast<std::size_t>(fn - r));
            q = fn;
            while (q < e && espacio(*q)) ++q;
            if (q >= e) return nullptr;
            if (*q != '=') throw Recurrir{};
            ++q;
            while (q < e && espacio(*q)) ++q;
            if (q >= e) return nullptr;
            if (*q != '"' && *q != '\'') throw Recurrir{};
            const char comilla = *q++;
            const char* v = q;
            // Set when the value holds a reference or a tab or line end. A value without them is
            // used as a view of the raw bytes, with no copy.
            bool especial = false;
            while (true) {
                if (q >= e) return nullptr;
                const unsigned char c = static_cast<unsigned char>(*q);
                const unsigned char k = K_ATRIBUTO[c];
                if (k == LIBRE) {
                    ++q;
                } else if (k == COMILLA) {
                    // The other kind of quote is an ordinary character inside the value.
                    if (*q == comilla) break;
                    ++q;
                } else if (k == AMPERSAND || k == ESPACIO) {
                    especial = true;
                    ++q;
                } else if (k == MULTIBYTE) {
                    const int n = largo_utf8(q, e);
                    if (n < 0) return nullptr;
                    q += n;
                } else {
                    throw Recurrir{};
                }
            }
            for (const auto& a : atributos_)
                if (a.nombre == an) throw Recurrir{};  // repeated attribute
            atributos_.push_back({an, std::string_view(v, static_cast<std::size_t>(q - v))});
            // Kept parallel to `atributos_`. The resize also shrinks it when this tag has fewer
            // attributes than the last one.
            especiales_.resize(atributos_.size());
            especiales_.back() = especial;
            decodificar |= especial;
            ++q;  // the closing quote
        }
        if (decodificar) decodificar_atributos();
        // From here on the tag is known to be complete, so the state may change. The stack of open
        // elements is one string plus start positions: with "worksheet" and "sheetData" open it
        // holds "worksheetsheetData" and the starts 0 and 9.
        pila_inicios_.push_back(static_cast<std::uint32_t>(pila_.size()));
        pila_.append(elemento);
        ++prof_;
        lector_.abrir(local, atributos_.data(), atributos_.size());
        // An empty element such as <c/> is reported as an opening followed by a closing, as expat
        // does.
        if (vacio) cerrar(local);
        return q;
    }

    const char* etiqueta_final(const char* p, const char* e) {
        const char* dp;
        const char* fn = nombre(p + 2, e, dp);
        if (!fn) return nullptr;
        const std::string_view elemento(p + 2, static_cast<std::size_t>(fn - p - 2));
        const char* q = fn;
        while (q < e && espacio(*q)) ++q;
        if (q >= e) return nullptr;
        if (*q != '>') throw Recurrir{};
        // The end tag must repeat the full name, prefix included, of the innermost open element.
        // The depth is tested first because the list of starts is empty outside the root.
        if (prof_ == 0 || std::string_view(pila_).substr(pila_inicios_.back()) != elemento) throw Recurrir{};
        cerrar(dp ? std::string_view(dp + 1, static_cast<std::size_t>(fn - dp - 1)) : elemento);
        return q + 1;
    }

    void cerrar(std::string_view local) {
        pila_.resize(pila_inicios_.back());
        pila_inicios_.pop_back();
        // Once the root is closed only white space may follow. `etiqueta` refuses another element
        // and `texto` any other character.
        if (--prof_ == 0) raiz_cerrada_ = true;
        lector_.cerrar(local);
    }

    // Values with references or white space other than ' ': replaced and
    // normalised as XML requires, into a buffer that never grows meanwhile
    // (the result is never longer than the raw value).
    void decodificar_atributos() {
        std::size_t total = 0;
        for (const auto& a : atributos_) total += a.valor.size();
        decodificados_.clear();
        decodificados_.reserve(total);
        for (std::size_t i = 0; i < atributos_.size(); ++i) {
            // Plain values keep pointing into the scan buffer.
            if (!especiales_[i]) continue;
            const std::string_view v = atributos_[i].valor;
            const std::size_t inicio = decodificados_.size();
            for (std::size_t k = 0; k < v.size();) {
                const char c = v[k];
                if (c == '&') {
                    char sal[4];
                    int n = 0;
                    const char* q = referencia(v.data() + k, v.data() + v.size(), sal, n);
                    if (!q) throw Recurrir{};
                    // Added as it is, so a line feed written as "&#10;" stays a line feed, while a
                    // literal one becomes a blank below.
                    decodificados_.append(sal, static_cast<std::size_t>(n));
                    k = static_cast<std::size_t>(q - v.data());
                } else if (c == '\r') {
                    decodificados_.push_back(' ');
                    // A carriage return with its line feed counts as one line end and gives one
                    // blank, not two.
                    k += (k + 1 < v.size() && v[k + 1] == '\n') ? 2 : 1;
                } else {
                    decodificados_.push_back(c == '\t' || c == '\n' ? ' ' : c);
                    ++k;
                }
            }
            // The view has to be taken before the next value is appended, as it runs to the
            // present end of the buffer.
            atributos_[i].valor = std::string_view(decodificados_).substr(inicio);
        }
    }

    LectorHoja& lector_;
    std::vector<char> buf_;
    std::size_t ini_ = 0, fin_ = 0;  // unread bytes of buf_
    bool prologo_ = false, raiz_cerrada_ = false;
    std::size_t prof_ = 0;
    std::string pila_;  // names of the open elements, one after another
    std::vector<std::uint32_t> pila_inicios_;
    std::vector<Atributo> atributos_;
    std::vector<char> especiales_;
    std::string decodificados_;
};

// Reads the worksheet part with the scanner; throws Recurrir when expat must do it.
void escanear_hoja(Zip& zip, const std::string& parte, LectorHoja& lector) {
    EscanerHoja escaner(lector);
    zip.leer(
        parte, [&](std::size_t n) { return escaner.buffer(n); }, [&](std::size_t n) { return escaner.consumir(n); });
    // Needed after the last chunk, since only then can text or a tag left waiting be judged as
    // incomplete.
    escaner.terminar();
}

}  // namespace

// An empty code means a built-in format, judged by its number. Otherwise the code is a date if a
// day, month, year, hour or second letter remains after cleaning: "[h]:mm" leaves ":mm" and is
// one, while "[Red]0.00" leaves "0.00" and is not.
bool es_formato_fecha(int id, const std::string& codigo) {
    if (codigo.empty()) return (id >= 14 && id <= 22) || (id >= 45 && id <= 47);
    // Only the first section counts; quoted text, [colour/condition]
    // brackets, escaped characters and padding markers are not format letters.
    std::string limpio;
    for (std::size_t i = 0; i < codigo.size(); ++i) {
        const char c = codigo[i];
        if (c == ';') break;
        if (c == '"') {
            const auto j = codigo.find('"', i + 1);
            if (j == std::string::npos) break;
            i = j;
        } else if (c == '[') {
            const auto j = codigo.find(']', i + 1);
            if (j == std::string::npos) break;
            i = j;
        } else if (c == '\\' || c == '_' || c == '*') {
            // The character after each of these marks is a literal, a width or a filler, so it is
            // skipped along with the mark.
            ++i;
        } else {
            limpio.push_back(c);
        }
    }
    return limpio.find_first_of("dmyhsDMYHS") != std::string::npos;
}

std::optional<FechaHora> fecha_desde_serial(double serial, bool base_1904) {
    // Serial 2958465 is 31 December 9999 in the 1900 system. The finite test also keeps NaN out of
    // the conversions to integer below.
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return std::nullopt;
    double dia = std::floor(serial);
    const double fraccion = serial - dia;
    // The time is rounded to whole milliseconds, because most times of day are not exact as a
    // binary fraction of a day.
    const std::int64_t ms = static_cast<std::int64_t>(std::nearbyint(fraccion * 86400.0 * 1000.0));
    // The 1900 system counts a 29 February 1900 that never existed, as serial 60. The epoch of 30
    // December 1899 suits the days after it, and earlier ones need one more: serial 1 becomes 2
    // days after the epoch, 1 January 1900, and serial 61 is 1 March.
    if (!base_1904 && serial < 60) dia += 1;
    const Fecha epoca = base_1904 ? Fecha(1904, 1, 1) : Fecha(1899, 12, 30);
    return FechaHora::desde(epoca + static_cast<std::int32_t>(dia), ms * 1000);
}

// Opens the workbook part and its relationships only, so listing the names does not read any
// sheet, style or text.
std::vector<std::string> hojas(const std::filesystem::path& ruta, const Opciones& opciones) {
    Zip zip(ruta, opciones);
    const Libro libro = leer_libro(zip);
    std::vector<std::string> r;
    for (const auto& h : libro.hojas) r.push_back(h.nombre);
    return r;
}

// Takes the first sheet whose name matches exactly. Errors in the data come out as ErrorValor from
// either parser, and only Recurrir leads to a second reading.
TablaCeldas leer_hoja(const std::filesystem::path& ruta, const std::string& hoja, std::optional<std::size_t> filas,
                      const Opciones& opciones) {
    Zip zip(ruta, opciones);
    const Libro libro = leer_libro(zip);
    const Hoja* elegida = nullptr;
    for (const auto& h : libro.hojas)
        if (h.nombre == hoja) {
            elegida = &h;
            break;
        }
    if (!elegida) throw ErrorValor("La hoja '" + hoja + "' no existe.");
    if (elegida->parte.empty() || !zip.existe(elegida->parte))
        danado("no se encontró el contenido de la hoja '" + hoja + "'.");
    // These two must stay alive until the table is built, as the readers below keep references to
    // them.
    const std::vector<char> fechas = leer_estilos(zip, libro.estilos);
    const TextosCompartidos compartidos = leer_textos_compartidos(zip, libro.textos, opciones);
    if (opciones.lector_rapido) {
        try {
            LectorHoja lector(compartidos, fechas, libro.base_1904, filas);
            escanear_hoja(zip, elegida->parte, lector);
            // Reached only when the scanner accepted the sheet up to its end or up to the row
            // limit, so a partly read table is never returned.
            return lector.tabla(hoja);
        } catch (const Recurrir&) {
            // With this option a sheet that the scanner does not take is an error, instead of
            // being read silently by the other parser.
            if (opciones.solo_lector_rapido)
                throw ErrorEjecucion("El lector rápido de hojas no admite la hoja '" + hoja + "'.");
        }
    }
    // A new reader is needed, as the first one may already hold rows from before the scanner gave
    // up. The part is also opened again and inflated from its start.
    LectorHoja lector(compartidos, fechas, libro.base_1904, filas);
    lector.recorrer(zip, elegida->parte);
    return lector.tabla(hoja);
}

}  // namespace core::plataforma::xlsx
