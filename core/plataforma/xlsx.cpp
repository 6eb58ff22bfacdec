#include "core/plataforma/xlsx.hpp"

#include <expat.h>
#include <zip.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <type_traits>

#include "core/plataforma/errores.hpp"

namespace core::plataforma::xlsx {

namespace {

const std::string MSG_NO_LIBRO = "El archivo no es un libro de Excel válido (.xlsx o .xlsm) o está dañado.";
const std::string MSG_PROTEGIDO =
    "El libro de Excel está protegido con contraseña o cifrado. Guárdalo sin contraseña como .xlsx e inténtalo de "
    "nuevo.";

[[noreturn]] void danado(const std::string& detalle) {
    throw ErrorValor("El libro de Excel está dañado: " + detalle);
}

const char* local(const char* nombre) {
    const char* p = std::strrchr(nombre, ':');
    return p ? p + 1 : nombre;
}

bool es(const char* nombre, const char* local_buscado) { return std::strcmp(local(nombre), local_buscado) == 0; }

// The value of the attribute whose local name is `buscado`; with `con_prefijo`
// only a prefixed one ("r:id").
const char* atributo(const char** atts, const char* buscado, bool con_prefijo = false) {
    for (int i = 0; atts[i]; i += 2) {
        const bool prefijo = std::strchr(atts[i], ':') != nullptr;
        if (con_prefijo && !prefijo) continue;
        if (!con_prefijo && prefijo) continue;
        if (std::strcmp(local(atts[i]), buscado) == 0) return atts[i + 1];
    }
    return nullptr;
}

// ---- zip access -------------------------------------------------------------

class Zip {
public:
    Zip(const std::filesystem::path& ruta, const Opciones& op) : op_(op) {
        {
            std::ifstream f(ruta, std::ios::binary);
            if (!f) throw ErrorValor("No se pudo abrir el archivo: " + ruta.string());
            unsigned char m[8] = {0};
            f.read(reinterpret_cast<char*>(m), 8);
            static const unsigned char CFB[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
            if (f.gcount() == 8 && std::memcmp(m, CFB, 8) == 0) throw ErrorValor(MSG_PROTEGIDO);
            if (f.gcount() < 4 || m[0] != 'P' || m[1] != 'K') throw ErrorValor(MSG_NO_LIBRO);
        }
        int error = 0;
        z_ = zip_open(ruta.c_str(), ZIP_RDONLY, &error);
        if (!z_) throw ErrorValor(MSG_NO_LIBRO);
    }
    ~Zip() {
        if (z_) zip_discard(z_);
    }
    Zip(const Zip&) = delete;
    Zip& operator=(const Zip&) = delete;

    bool existe(const std::string& parte) const { return zip_name_locate(z_, parte.c_str(), ZIP_FL_NOCASE) >= 0; }

    // Inflates one part chunk by chunk: `buffer(n)` gives where the next n
    // bytes go, `consumir(k)` takes the k bytes written there and returns
    // false to stop.
    template <class B, class F>
    void leer(const std::string& parte, B&& buffer, F&& consumir) {
        const zip_int64_t indice = zip_name_locate(z_, parte.c_str(), ZIP_FL_NOCASE);
        if (indice < 0) danado("falta la parte " + parte + ".");
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z_, static_cast<zip_uint64_t>(indice), 0, &st) != 0) throw ErrorValor(MSG_NO_LIBRO);
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw ErrorValor(MSG_PROTEGIDO);
        if ((st.valid & ZIP_STAT_SIZE) && st.size > op_.limite_parte) demasiado_grande(parte);
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> f(zip_fopen_index(z_, static_cast<zip_uint64_t>(indice), 0),
                                                           zip_fclose);
        if (!f) {
            const int ze = zip_error_code_zip(zip_get_error(z_));
            if (ze == ZIP_ER_ENCRNOTSUPP || ze == ZIP_ER_NOPASSWD || ze == ZIP_ER_WRONGPASSWD)
                throw ErrorValor(MSG_PROTEGIDO);
            danado("no se pudo abrir la parte " + parte + ".");
        }
        constexpr std::size_t BLOQUE = std::size_t{1} << 18;
        std::uint64_t total = 0;
        while (true) {
            char* destino = buffer(BLOQUE);
            const zip_int64_t n = zip_fread(f.get(), destino, BLOQUE);
            if (n < 0) danado("no se pudo descomprimir la parte " + parte + ".");
            if (n == 0) break;
            total += static_cast<std::uint64_t>(n);
            if (total > op_.limite_parte) demasiado_grande(parte);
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
    virtual ~LectorXml() = default;
    virtual void inicio(const char* nombre, const char** atts) = 0;
    virtual void fin(const char* nombre) = 0;
    virtual void texto(const char*, int) {}

    void recorrer(Zip& zip, const std::string& parte) {
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> p(XML_ParserCreate(nullptr),
                                                                                 XML_ParserFree);
        parser_ = p.get();
        XML_SetUserData(parser_, this);
        XML_SetElementHandler(
            parser_, [](void* u, const XML_Char* n, const XML_Char** a) { static_cast<LectorXml*>(u)->inicio(n, a); },
            [](void* u, const XML_Char* n) { static_cast<LectorXml*>(u)->fin(n); });
        XML_SetCharacterDataHandler(parser_, [](void* u, const XML_Char* s, int len) {
            static_cast<LectorXml*>(u)->texto(s, len);
        });
        bool detenido = false;
        auto revisar = [&](XML_Status st) {
            if (st == XML_STATUS_ERROR) {
                if (XML_GetErrorCode(parser_) == XML_ERROR_ABORTED) {
                    detenido = true;
                    return;
                }
                danado("el XML de " + parte + " no es válido (línea " +
                       std::to_string(XML_GetCurrentLineNumber(parser_)) + ": " +
                       XML_ErrorString(XML_GetErrorCode(parser_)) + ").");
            }
        };
        zip.leer(
            parte,
            [&](std::size_t n) {
                void* destino = XML_GetBuffer(parser_, static_cast<int>(n));
                if (!destino) throw std::bad_alloc();
                return static_cast<char*>(destino);
            },
            [&](std::size_t n) {
                revisar(XML_ParseBuffer(parser_, static_cast<int>(n), XML_FALSE));
                return !detenido;
            });
        if (!detenido) revisar(XML_Parse(parser_, nullptr, 0, XML_TRUE));
        parser_ = nullptr;
    }

protected:
    void detener() { XML_StopParser(parser_, XML_FALSE); }

private:
    XML_Parser parser_ = nullptr;
};

// Relationships of one part: Id -> (Type, Target resolved against `base`).
struct Relacion {
    std::string tipo, destino;
};

std::string resolver(const std::string& base, const std::string& destino) {
    std::string ruta = !destino.empty() && destino[0] == '/' ? destino.substr(1) : base + destino;
    std::vector<std::string> partes;
    std::size_t i = 0;
    while (i <= ruta.size()) {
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

bool termina_en(const std::string& s, const char* sufijo) {
    const std::size_t n = std::strlen(sufijo);
    return s.size() >= n && s.compare(s.size() - n, n, sufijo) == 0;
}

struct Hoja {
    std::string nombre, parte;
};

struct Libro {
    std::vector<Hoja> hojas;
    bool base_1904 = false;
    std::string estilos, textos;  // parts, empty when absent
};

Libro leer_libro(Zip& zip) {
    std::string parte_libro = "xl/workbook.xml";
    for (const auto& [id, rel] : leer_relaciones(zip, "_rels/.rels", ""))
        if (termina_en(rel.tipo, "/officeDocument")) parte_libro = rel.destino;
    if (!zip.existe(parte_libro)) danado("falta la parte " + parte_libro + ".");
    const auto barra = parte_libro.rfind('/');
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
                base_1904 = v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0);
            } else if (es(n, "sheets")) {
                en_hojas = true;
            } else if (en_hojas && es(n, "sheet")) {
                const char* nombre = atributo(a, "name");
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
        auto it = rels.find(id);
        if (it != rels.end() && !termina_en(it->second.tipo, "/worksheet")) continue;  // chart sheets, dialogs
        libro.hojas.push_back({nombre_hoja, it == rels.end() ? std::string() : it->second.destino});
    }
    for (const auto& [id, rel] : rels) {
        if (termina_en(rel.tipo, "/styles")) libro.estilos = rel.destino;
        if (termina_en(rel.tipo, "/sharedStrings")) libro.textos = rel.destino;
    }
    if (libro.estilos.empty() && zip.existe(base + "styles.xml")) libro.estilos = base + "styles.xml";
    if (libro.textos.empty() && zip.existe(base + "sharedStrings.xml")) libro.textos = base + "sharedStrings.xml";
    return libro;
}

// Date flag per cell style (index of cellXfs).
std::vector<char> leer_estilos(Zip& zip, const std::string& parte) {
    struct L : LectorXml {
        std::map<int, std::string> formatos;
        std::vector<int> xfs;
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
                xfs.push_back(id ? std::atoi(id) : 0);
            }
        }
        void fin(const char* n) override {
            if (es(n, "cellXfs")) nivel_xfs = 0;
        }
    } l;
    if (parte.empty() || !zip.existe(parte)) return {};
    l.recorrer(zip, parte);
    std::vector<char> r;
    r.reserve(l.xfs.size());
    for (int id : l.xfs) {
        auto it = l.formatos.find(id);
        r.push_back(es_formato_fecha(id, it == l.formatos.end() ? std::string() : it->second) ? 1 : 0);
    }
    return r;
}

std::vector<std::string> leer_textos_compartidos(Zip& zip, const std::string& parte) {
    struct L : LectorXml {
        std::vector<std::string> textos;
        std::string actual;
        bool en_si = false, en_t = false;
        int en_rph = 0;
        void inicio(const char* n, const char**) override {
            const char* l = local(n);
            if (std::strcmp(l, "si") == 0) { en_si = true; actual.clear(); }
            else if (std::strcmp(l, "rPh") == 0) ++en_rph;
            else if (en_si && !en_rph && std::strcmp(l, "t") == 0) en_t = true;
        }
        void fin(const char* n) override {
            const char* l = local(n);
            if (std::strcmp(l, "si") == 0) { en_si = false; textos.push_back(std::move(actual)); actual.clear(); }
            else if (std::strcmp(l, "rPh") == 0) --en_rph;
            else if (std::strcmp(l, "t") == 0) en_t = false;
        }
        void texto(const char* s, int n) override {
            if (en_t) actual.append(s, static_cast<std::size_t>(n));
        }
    } l;
    if (parte.empty() || !zip.existe(parte)) return {};
    l.recorrer(zip, parte);
    return std::move(l.textos);
}

std::optional<FechaHora> fecha_iso(std::string_view s) {
    // YYYY-MM-DD[THH:MM:SS[.fff]][Z]
    auto num = [&](std::size_t i, std::size_t n, int& v) {
        if (i + n > s.size()) return false;
        auto [p, ec] = std::from_chars(s.data() + i, s.data() + i + n, v);
        return ec == std::errc() && p == s.data() + i + n;
    };
    int a, m, d, h = 0, mi = 0, se = 0;
    if (s.size() < 10 || s[4] != '-' || s[7] != '-' || !num(0, 4, a) || !num(5, 2, m) || !num(8, 2, d)) return {};
    if (m < 1 || m > 12 || d < 1 || d > 31) return {};
    const std::chrono::year_month_day ymd{std::chrono::year{a}, std::chrono::month{unsigned(m)}, std::chrono::day{unsigned(d)}};
    if (!ymd.ok()) return {};
    std::int64_t us = 0;
    if (s.size() > 10) {
        if ((s[10] != 'T' && s[10] != ' ') || !num(11, 2, h) || s.size() < 16 || s[13] != ':' || !num(14, 2, mi)) return {};
        if (s.size() >= 19 && s[16] == ':' && num(17, 2, se)) {}
        us = ((h * 60LL + mi) * 60 + se) * 1'000'000LL;
    }
    return FechaHora::desde(Fecha(a, unsigned(m), unsigned(d)), us);
}

// ---- one worksheet ----------------------------------------------------------

struct CeldaLeida {
    std::uint32_t columna = 0;
    Celda valor;
    bool propio = false;  // its text is in the row's buffer
    std::size_t inicio = 0, largo = 0;
};

class LectorHoja : public LectorXml {
public:
    LectorHoja(const std::vector<std::string>& compartidos, const std::vector<char>& fechas, bool base_1904,
               std::optional<std::size_t> limite)
        : compartidos_(compartidos), fechas_(fechas), base_1904_(base_1904), limite_(limite) {}

    void inicio(const char* n, const char** a) override {
        const char* l = local(n);
        switch (l[0]) {
            case 'c':
                if (l[1] == '\0') { empezar_celda(a); return; }
                break;
            case 'v':
                if (l[1] == '\0' && en_celda_) { capturar_ = true; valor_.clear(); return; }
                break;
            case 't':
                if (l[1] == '\0' && en_is_ && !en_rph_) { capturar_ = true; return; }
                break;
            case 'i':
                if (std::strcmp(l, "is") == 0 && en_celda_) { en_is_ = true; valor_.clear(); return; }
                break;
            case 'd':
                if (std::strcmp(l, "dimension") == 0) { leer_dimension(a); return; }
                break;
            case 'r':
                if (std::strcmp(l, "row") == 0) { n_fila_ = 0; return; }
                if (std::strcmp(l, "rPh") == 0) { ++en_rph_; return; }
                break;
            default:
                break;
        }
    }

    void fin(const char* n) override {
        const char* l = local(n);
        if (l[0] == 'v' && l[1] == '\0') { capturar_ = false; return; }
        if (l[0] == 't' && l[1] == '\0') { capturar_ = false; return; }
        if (l[0] == 'c' && l[1] == '\0') { terminar_celda(); return; }
        if (std::strcmp(l, "is") == 0) { en_is_ = false; return; }
        if (std::strcmp(l, "rPh") == 0) { --en_rph_; return; }
        if (std::strcmp(l, "row") == 0) { terminar_fila(); return; }
    }

    void texto(const char* s, int n) override {
        if (capturar_) valor_.append(s, static_cast<std::size_t>(n));
    }

    TablaCeldas tabla(const std::string& hoja) {
        if (!hay_encabezado_)
            throw ErrorValor("La hoja '" + hoja + "' está vacía: no tiene encabezados ni registros.");
        std::vector<std::string> etiquetas = encabezado_;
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
    void empezar_celda(const char** a) {
        en_celda_ = true;
        tipo_ = 'n';
        estilo_ = -1;
        valor_.clear();
        std::uint32_t col = siguiente_columna_;
        for (int i = 0; a[i]; i += 2) {
            const char* nom = a[i];
            if (nom[0] == 'r' && nom[1] == '\0') {
                std::uint32_t c = 0;
                const char* p = a[i + 1];
                bool letras = false;
                while (*p >= 'A' && *p <= 'Z') { c = c * 26 + std::uint32_t(*p - 'A' + 1); ++p; letras = true; }
                if (letras && c >= 1 && c <= 16384) col = c - 1;
            } else if (nom[0] == 't' && nom[1] == '\0') {
                const char* v = a[i + 1];
                tipo_ = std::strcmp(v, "s") == 0 ? 's' : std::strcmp(v, "str") == 0 ? 'f'
                      : std::strcmp(v, "inlineStr") == 0 ? 'i' : std::strcmp(v, "b") == 0 ? 'b'
                      : std::strcmp(v, "e") == 0 ? 'e' : std::strcmp(v, "d") == 0 ? 'd' : 'n';
            } else if (nom[0] == 's' && nom[1] == '\0') {
                estilo_ = std::atoi(a[i + 1]);
            }
        }
        columna_ = col;
        siguiente_columna_ = col + 1;
    }

    void terminar_celda() {
        en_celda_ = false;
        capturar_ = false;
        Celda v;
        bool propio = false;
        const std::size_t inicio = texto_fila_.size();
        switch (tipo_) {
            case 's': {
                if (valor_.empty()) break;
                std::size_t idx = 0;
                auto [p, ec] = std::from_chars(valor_.data(), valor_.data() + valor_.size(), idx);
                if (ec != std::errc() || idx >= compartidos_.size())
                    danado("una celda apunta a un texto compartido inexistente.");
                v = Celda::de_texto(compartidos_[idx]);
                break;
            }
            case 'f': case 'i': case 'e':
                propio = !valor_.empty();
                texto_fila_ += valor_;
                v = Celda::de_texto({});
                break;
            case 'b':
                v = Celda::de_booleano(valor_ == "1" || valor_ == "true");
                if (valor_.empty()) v = Celda::nula();
                break;
            case 'd':
                if (auto f = fecha_iso(valor_)) v = Celda::de_fecha_hora(*f);
                else if (!valor_.empty()) { propio = true; texto_fila_ += valor_; v = Celda::de_texto({}); }
                break;
            default:
                v = numero(propio);
        }
        if (v.tipo == TipoCelda::texto && v.texto.empty() && !propio) v = Celda::nula();
        if (v.tipo == TipoCelda::nulo) return;
        if (n_fila_ == fila_.size()) fila_.emplace_back();
        CeldaLeida& c = fila_[n_fila_++];
        c.columna = columna_;
        c.valor = v;
        c.propio = propio;
        c.inicio = inicio;
        c.largo = texto_fila_.size() - inicio;
    }

    Celda numero(bool& propio) {
        std::string_view s = valor_;
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
        if (s.empty()) return Celda::nula();
        const bool fecha = estilo_ >= 0 && static_cast<std::size_t>(estilo_) < fechas_.size() && fechas_[estilo_];
        if (!fecha && s.find_first_of(".eE") == std::string_view::npos) {
            std::int64_t e;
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
        if (fecha)
            if (auto f = fecha_desde_serial(d, base_1904_)) return Celda::de_fecha_hora(*f);
        return Celda::de_real(d);
    }

    void terminar_fila() {
        siguiente_columna_ = 0;
        struct Limpiar {
            std::string& t;
            ~Limpiar() { t.clear(); }
        } limpiar{texto_fila_};
        if (n_fila_ == 0) return;  // an empty row
        // texts kept in the row's buffer are referenced only now, once it is stable
        for (std::size_t k = 0; k < n_fila_; ++k)
            if (fila_[k].propio) fila_[k].valor.texto = std::string_view(texto_fila_).substr(fila_[k].inicio, fila_[k].largo);
        std::uint32_t ancho = 0;
        for (std::size_t k = 0; k < n_fila_; ++k) ancho = std::max(ancho, fila_[k].columna + 1);
        if (!hay_encabezado_) {
            hay_encabezado_ = true;
            encabezado_.assign(ancho, std::string());
            for (std::size_t k = 0; k < n_fila_; ++k) encabezado_[fila_[k].columna] = texto_de(fila_[k].valor);
            asegurar_columnas(ancho);
            n_fila_ = 0;
            if (limite_ && *limite_ == 0) detener();
            return;
        }
        asegurar_columnas(ancho);
        densa_.assign(columnas_.size(), nullptr);
        for (std::size_t k = 0; k < n_fila_; ++k) densa_[fila_[k].columna] = &fila_[k].valor;
        for (std::size_t j = 0; j < columnas_.size(); ++j) {
            if (densa_[j]) columnas_[j].agregar(*densa_[j]);
            else columnas_[j].agregar_nulo();
        }
        ++filas_;
        n_fila_ = 0;
        if (filas_ == MUESTRA && !limite_) reservar();
        if (limite_ && filas_ >= *limite_) detener();
    }

    static constexpr std::size_t MUESTRA = 256;

    // <dimension ref="A1:AA1000001">: the last row, to size the columns.
    void leer_dimension(const char** a) {
        const char* ref = atributo(a, "ref");
        if (!ref) return;
        const char* p = std::strrchr(ref, ':');
        p = p ? p + 1 : ref;
        while (*p >= 'A' && *p <= 'Z') ++p;
        std::size_t fila = 0;
        std::from_chars(p, p + std::strlen(p), fila);
        if (fila <= 100'000'000) ultima_fila_declarada_ = fila;
    }

    // After the first rows, sizes every column for the rows the sheet declares.
    void reservar() {
        if (ultima_fila_declarada_ <= filas_) return;
        const std::size_t filas = ultima_fila_declarada_;
        for (auto& c : columnas_)
            c.reservar(filas, static_cast<std::size_t>(double(c.bytes_texto()) / double(filas_) * double(filas) * 1.05));
    }

    void asegurar_columnas(std::size_t ancho) {
        while (columnas_.size() < ancho) {
            ColumnaCeldas c;
            for (std::size_t i = 0; i < filas_; ++i) c.agregar_nulo();
            columnas_.push_back(std::move(c));
        }
    }

    const std::vector<std::string>& compartidos_;
    const std::vector<char>& fechas_;
    bool base_1904_;
    std::optional<std::size_t> limite_;

    bool en_celda_ = false, capturar_ = false, en_is_ = false;
    int en_rph_ = 0;
    char tipo_ = 'n';
    int estilo_ = -1;
    std::uint32_t columna_ = 0, siguiente_columna_ = 0;
    std::string valor_;

    std::vector<CeldaLeida> fila_;
    std::size_t n_fila_ = 0;
    std::string texto_fila_;
    std::size_t ultima_fila_declarada_ = 0;  // from <dimension>, 0 when unknown
    std::vector<const Celda*> densa_;

    bool hay_encabezado_ = false;
    std::vector<std::string> encabezado_;
    std::vector<ColumnaCeldas> columnas_;
    std::size_t filas_ = 0;
};

}  // namespace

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
            ++i;
        } else {
            limpio.push_back(c);
        }
    }
    return limpio.find_first_of("dmyhsDMYHS") != std::string::npos;
}

std::optional<FechaHora> fecha_desde_serial(double serial, bool base_1904) {
    if (!std::isfinite(serial) || serial < 0 || serial >= 2958466.0) return std::nullopt;
    double dia = std::floor(serial);
    const double fraccion = serial - dia;
    const std::int64_t ms = static_cast<std::int64_t>(std::nearbyint(fraccion * 86400.0 * 1000.0));
    if (!base_1904 && serial < 60) dia += 1;
    const Fecha epoca = base_1904 ? Fecha(1904, 1, 1) : Fecha(1899, 12, 30);
    return FechaHora::desde(epoca + static_cast<std::int32_t>(dia), ms * 1000);
}

std::vector<std::string> hojas(const std::filesystem::path& ruta, const Opciones& opciones) {
    Zip zip(ruta, opciones);
    const Libro libro = leer_libro(zip);
    std::vector<std::string> r;
    for (const auto& h : libro.hojas) r.push_back(h.nombre);
    return r;
}

TablaCeldas leer_hoja(const std::filesystem::path& ruta, const std::string& hoja, std::optional<std::size_t> filas,
                      const Opciones& opciones) {
    Zip zip(ruta, opciones);
    const Libro libro = leer_libro(zip);
    const Hoja* elegida = nullptr;
    for (const auto& h : libro.hojas)
        if (h.nombre == hoja) { elegida = &h; break; }
    if (!elegida) throw ErrorValor("La hoja '" + hoja + "' no existe.");
    if (elegida->parte.empty() || !zip.existe(elegida->parte))
        danado("no se encontró el contenido de la hoja '" + hoja + "'.");
    const std::vector<char> fechas = leer_estilos(zip, libro.estilos);
    const std::vector<std::string> compartidos = leer_textos_compartidos(zip, libro.textos);
    LectorHoja lector(compartidos, fechas, libro.base_1904, filas);
    lector.recorrer(zip, elegida->parte);
    return lector.tabla(hoja);
}

}  // namespace core::plataforma::xlsx
