// Deterministic synthetic sales histories. See generador_historial.hpp.
//
// How a history is built:
//  1. Masters from the seed: sellers (each with a zone, a segment affinity and
//     a capacity), products (category, family, brand, unit, base price and
//     cost, yearly price raise and cost inflation) and clients (segment,
//     channel, zone, city, size, discount, price list, basket of usual
//     products and a behaviour profile).
//  2. The plan: one compact record per document. Invoices come from each
//     client's purchase cycle (regular or irregular gaps) inside its active
//     span; then credit notes, returns, bonus credits and cancelled copies are
//     derived from invoices; then the number of lines per document is adjusted
//     one by one until the total is exactly the requested line count, and
//     every product is given one line somewhere so all products appear.
//  3. The stream: documents in date order; the lines of a document are a pure
//     function of the plan and the document's own seed, so a credit note can
//     regenerate the invoice it refers to.
//
// All randomness is integer (xoshiro256** seeded by splitmix64, rejection
// sampling, per-mille and basis-point weights) and all money is integer cents,
// so the output does not depend on the platform's floating point or libm.
#include "tools/generador_historial.hpp"

#include <xlsxwriter.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <limits>
#include <numeric>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/plataforma/errores.hpp"

namespace tools::generador {

namespace {

using core::plataforma::ErrorSistema;
using core::plataforma::ErrorValor;

// ---------------------------------------------------------------------------
// Random numbers

std::uint64_t splitmix64(std::uint64_t& estado) {
    // The state moves by an odd constant, so it visits all 2^64 values before repeating. The
    // xor-shifts and odd multipliers can each be undone, so different states give different
    // outputs. Unsigned overflow wraps by definition, which the arithmetic relies on.
    std::uint64_t z = (estado += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// A seed derived from a base seed and a stream number.
std::uint64_t mezclar(std::uint64_t base, std::uint64_t flujo) {
    // For one base, different streams give different seeds, because multiplying by an odd constant
    // is one-to-one modulo 2^64. The first splitmix64 output is thrown away and the second
    // returned. Historial gives streams 11, 12, 13, 21, 22 and 23 to its building stages, so an
    // extra draw in one stage does not shift the random sequence of another.
    std::uint64_t x = base ^ (flujo * 0xD1B54A32D192ED03ull + 0x632BE59BD9B4E019ull);
    splitmix64(x);
    return splitmix64(x);
}

// xoshiro256**: small, fast and the same sequence on every platform.
class Azar {
public:
    // xoshiro never leaves the all-zero state. The four words come from four different splitmix64
    // states, so at most one of them can be zero.
    explicit Azar(std::uint64_t semilla) {
        std::uint64_t x = semilla;
        for (auto& v : s_) v = splitmix64(x);
    }

    std::uint64_t siguiente() {
        const std::uint64_t resultado = rotl(s_[1] * 5, 7) * 9;
        const std::uint64_t t = s_[1] << 17;
        s_[2] ^= s_[0];
        s_[3] ^= s_[1];
        s_[1] ^= s_[2];
        s_[0] ^= s_[3];
        s_[2] ^= t;
        s_[3] = rotl(s_[3], 45);
        return resultado;
    }

    // Uniform in [0, n), n > 0, without modulo bias.
    std::uint64_t menor_que(std::uint64_t n) {
        // Unsigned wrap makes this 2^64 mod n. Dropping the values below it leaves a count that n
        // divides, so the remainders are equally likely. For n = 10000 the threshold is 1616, and
        // a raw value from 0 to 1615 is drawn again. One call may thus use up several values of
        // the sequence.
        const std::uint64_t umbral = (0 - n) % n;
        for (;;) {
            const std::uint64_t r = siguiente();
            if (r >= umbral) return r % n;
        }
    }

    // Uniform in [a, b], a <= b.
    std::int64_t entre(std::int64_t a, std::int64_t b) {
        // Both ends can come out. With b one below a the count wraps to 0, which menor_que does
        // not accept, so callers that compute their bounds must keep them in order.
        return a + static_cast<std::int64_t>(menor_que(static_cast<std::uint64_t>(b - a) + 1));
    }

    // True with probability p / 10,000.
    bool por_diezmil(std::int64_t p) { return static_cast<std::int64_t>(menor_que(10000)) < p; }

    template <class T, std::size_t N>
    const T& elegir(const std::array<T, N>& valores) {
        return valores[menor_que(N)];
    }

private:
    static std::uint64_t rotl(std::uint64_t x, int k) { return (x << k) | (x >> (64 - k)); }
    std::uint64_t s_[4];
};

// Index drawn from integer weights.
template <class Contenedor>
std::size_t elegir_ponderado(Azar& azar, const Contenedor& pesos) {
    // Draws r below the sum of the weights and walks the list, taking off each weight until r
    // falls inside one. With PESO_CATEGORIA the sum is 100; r = 45 leaves 19 after 26, then 3
    // after 16, and 3 < 12 gives index 2. A weight of 0 is never drawn, and the sum must be above
    // zero.
    std::int64_t total = 0;
    for (auto p : pesos) total += p;
    std::int64_t r = static_cast<std::int64_t>(azar.menor_que(static_cast<std::uint64_t>(total)));
    std::size_t i = 0;
    for (auto p : pesos) {
        if (r < p) return i;
        r -= p;
        ++i;
    }
    return pesos.size() - 1;
}

// v * num / den rounded half away from zero, in integers.
std::int64_t escalar(std::int64_t v, std::int64_t num, std::int64_t den) {
    // Integer division truncates toward zero, so the sign is taken off first and half the divisor
    // is added to the magnitude: escalar(-250, 1, 100) gives (250 + 50) / 100 = 3, then -3.
    // Returns depend on this symmetry, as a negated amount scales to the exact negative. den must
    // be positive and the product must fit in 64 bits.
    const bool negativo = v < 0;
    const std::int64_t a = negativo ? -v : v;
    const std::int64_t r = (a * num + den / 2) / den;
    return negativo ? -r : r;
}

std::int64_t raiz_entera(std::int64_t n) {
    std::int64_t r = 0;
    while ((r + 1) * (r + 1) <= n) ++r;
    return r;
}

// ---------------------------------------------------------------------------
// Vocabulary of the synthetic distributor

struct Categoria {
    std::string_view nombre;
    std::string_view prefijo;
    int iva_pb;              // tax rate in basis points
    int alza_precio_pb;      // price list raise every January
    int inflacion_costo_pb;  // yearly cost inflation, applied month by month
    int margen_min_pm, margen_max_pm;
    int precio_min, precio_max;  // base price of one piece, in cents
    int estacion;                // index in ESTACIONES
    std::array<std::string_view, 4> familias;
    std::array<std::array<std::string_view, 4>, 4> articulos;  // per family
    std::array<std::string_view, 4> presentaciones;
};

// Rows are positional, in the order of the fields above. ABARROTES reads: tax rate 0, 5% yearly
// price raise, 8% yearly cost inflation, 20% to 30% margin, 18.00 to 95.00 per piece, first season
// row. Except in LIMPIEZA, costs climb faster than prices, so margins narrow along a history.
// PESO_CATEGORIA and the bit masks of the segments go by row position and must follow when rows
// are added or moved.
constexpr std::array<Categoria, 7> CATEGORIAS = {{
    {"ABARROTES",
     "ABA",
     0,
     500,
     800,
     200,
     300,
     1800,
     9500,
     0,
     {"ACEITES Y GRASAS", "GRANOS Y SEMILLAS", "PASTAS Y HARINAS", "ENLATADOS Y SALSAS"},
     {{{"ACEITE VEGETAL", "ACEITE DE CANOLA", "ACEITE DE MAÍZ", "MANTECA VEGETAL"},
       {"ARROZ SUPER EXTRA", "FRIJOL NEGRO", "FRIJOL PINTO", "LENTEJA"},
       {"SPAGHETTI", "FIDEO", "HARINA DE TRIGO", "MACARRÓN"},
       {"ATÚN EN AGUA", "CHILES JALAPEÑOS", "PURÉ DE TOMATE", "SALSA PICANTE"}}},
     {"200 G", "500 G", "1 KG", "5 KG"}},
    {"BEBIDAS",
     "BEB",
     1600,
     600,
     700,
     220,
     340,
     1200,
     4500,
     1,
     {"REFRESCOS", "JUGOS Y NÉCTARES", "AGUA EMBOTELLADA", "CAFÉ Y TÉ"},
     {{{"REFRESCO DE COLA", "REFRESCO DE NARANJA", "REFRESCO DE LIMÓN", "AGUA MINERAL"},
       {"JUGO DE NARANJA", "NÉCTAR DE MANGO", "NÉCTAR DE DURAZNO", "JUGO DE MANZANA"},
       {"AGUA NATURAL", "AGUA ALCALINA", "AGUA SABORIZADA", "AGUA PURIFICADA"},
       {"CAFÉ SOLUBLE", "CAFÉ MOLIDO", "TÉ DE MANZANILLA", "TÉ VERDE"}}},
     {"355 ML", "600 ML", "1 LT", "2 LT"}},
    {"LÁCTEOS",
     "LAC",
     0,
     400,
     800,
     180,
     260,
     1500,
     12000,
     0,
     {"LECHE", "QUESOS", "YOGURT", "CREMA Y MANTEQUILLA"},
     {{{"LECHE ENTERA", "LECHE DESLACTOSADA", "LECHE LIGHT", "LECHE EN POLVO"},
       {"QUESO PANELA", "QUESO OAXACA", "QUESO MANCHEGO", "QUESO AMARILLO"},
       {"YOGURT NATURAL", "YOGURT DE FRESA", "YOGURT BEBIBLE", "YOGURT GRIEGO"},
       {"CREMA ÁCIDA", "MANTEQUILLA CON SAL", "MARGARINA", "CREMA PARA BATIR"}}},
     {"250 G", "500 G", "1 KG", "1 LT"}},
    {"LIMPIEZA",
     "LIM",
     1600,
     600,
     500,
     260,
     400,
     2500,
     15000,
     0,
     {"DETERGENTES", "CLORO Y DESINFECTANTES", "LAVATRASTES", "ACCESORIOS DE LIMPIEZA"},
     {{{"DETERGENTE EN POLVO", "DETERGENTE LÍQUIDO", "SUAVIZANTE DE TELAS", "JABÓN DE BARRA"},
       {"CLORO", "LIMPIADOR MULTIUSOS", "DESINFECTANTE", "AROMATIZANTE"},
       {"LAVATRASTES LÍQUIDO", "LAVATRASTES EN PASTA", "DESENGRASANTE", "FIBRA VERDE"},
       {"ESCOBA", "TRAPEADOR", "GUANTES DE LÁTEX", "CUBETA"}}},
     {"500 ML", "1 LT", "5 LT", "PAQ. 3"}},
    {"CUIDADO PERSONAL",
     "CPE",
     1600,
     500,
     600,
     240,
     380,
     2000,
     9000,
     0,
     {"JABÓN DE TOCADOR", "SHAMPOO", "PAPEL HIGIÉNICO", "CUIDADO BUCAL"},
     {{{"JABÓN NEUTRO", "JABÓN ANTIBACTERIAL", "JABÓN LÍQUIDO", "GEL ANTIBACTERIAL"},
       {"SHAMPOO CLÁSICO", "SHAMPOO ANTICASPA", "ACONDICIONADOR", "CREMA PARA PEINAR"},
       {"PAPEL HIGIÉNICO", "TOALLA DE PAPEL", "PAÑUELOS DESECHABLES", "SERVITOALLA"},
       {"PASTA DENTAL", "CEPILLO DENTAL", "ENJUAGUE BUCAL", "HILO DENTAL"}}},
     {"100 ML", "400 ML", "PAQ. 4", "PAQ. 12"}},
    {"DESECHABLES",
     "DES",
     1600,
     700,
     1100,
     200,
     320,
     3000,
     18000,
     0,
     {"VASOS Y PLATOS", "BOLSAS", "SERVILLETAS", "CONTENEDORES"},
     {{{"VASO TÉRMICO", "PLATO DESECHABLE", "VASO DE PLÁSTICO", "CHAROLA DE UNICEL"},
       {"BOLSA PARA BASURA", "BOLSA CAMISETA", "BOLSA CON CIERRE", "BOLSA DE PAPEL"},
       {"SERVILLETA DE MESA", "SERVILLETA INSTITUCIONAL", "MANTEL DESECHABLE", "PAPEL ENCERADO"},
       {"CONTENEDOR CON TAPA", "CHAROLA DE ALUMINIO", "CUCHARA DESECHABLE", "TENEDOR DESECHABLE"}}},
     {"PAQ. 25", "PAQ. 50", "PAQ. 100", "CAJA 1000"}},
    {"CONFITERÍA",
     "CON",
     1600,
     500,
     800,
     240,
     360,
     800,
     6000,
     2,
     {"DULCES", "CHOCOLATES", "GALLETAS", "BOTANAS"},
     {{{"CARAMELO MACIZO", "PALETA DE DULCE", "GOMITAS", "CHICLE"},
       {"CHOCOLATE EN BARRA", "CHOCOLATE CON LECHE", "CHOCOLATE AMARGO", "CONFITADOS DE CHOCOLATE"},
       {"GALLETAS MARÍAS", "GALLETAS DE AVENA", "GALLETAS RELLENAS", "GALLETAS SALADAS"},
       {"CACAHUATE JAPONÉS", "PAPAS FRITAS", "PALOMITAS", "CHICHARRÓN DE HARINA"}}},
     {"40 G", "120 G", "500 G", "DISPLAY 12"}},
}};
constexpr std::array<int, 7> PESO_CATEGORIA = {26, 16, 12, 16, 12, 10, 8};

// Monthly demand factors in per-mille, January first: general, summer drinks,
// year-end confectionery.
constexpr std::array<std::array<int, 12>, 3> ESTACIONES = {{
    {880, 900, 980, 1000, 1020, 1000, 990, 1000, 980, 1020, 1080, 1250},
    {800, 850, 1000, 1150, 1300, 1300, 1250, 1200, 1050, 950, 900, 1100},
    {850, 950, 900, 900, 950, 900, 900, 950, 1000, 1150, 1250, 1400},
}};

// The length of this and the other word tables sets the range of the draws, so adding or removing
// an entry changes the histories that existing seeds give, the Demo's included.
constexpr std::array<std::string_view, 14> MARCAS = {"ARBOLEDA",   "NATIVA", "BRISAMAR", "MONTEALTO",       "LUMINAR",
                                                     "VALLEVERDE", "SOLERA", "ALBORADA", "CRISOL",          "PRADERA",
                                                     "MIRASOL",    "RIBERA", "CUMBRE",   "ESTRELLA DEL SUR"};

constexpr std::array<std::string_view, 40> APELLIDOS = {
    "GARCÍA",  "HERNÁNDEZ", "MARTÍNEZ",  "LÓPEZ",     "GONZÁLEZ",  "RODRÍGUEZ", "PÉREZ",    "SÁNCHEZ",
    "RAMÍREZ", "CRUZ",      "FLORES",    "GÓMEZ",     "MORALES",   "VÁZQUEZ",   "JIMÉNEZ",  "REYES",
    "DÍAZ",    "TORRES",    "GUTIÉRREZ", "RUIZ",      "MENDOZA",   "AGUILAR",   "ORTIZ",    "CASTILLO",
    "MORENO",  "ROMERO",    "ÁLVAREZ",   "CHÁVEZ",    "RIVERA",    "MUÑOZ",     "PEÑA",     "IBARRA",
    "OCHOA",   "SALINAS",   "NAVARRO",   "DOMÍNGUEZ", "CERVANTES", "VEGA",      "ESPINOZA", "CAMPOS"};

constexpr std::array<std::string_view, 30> NOMBRES = {
    "JUAN",  "MARÍA",    "JOSÉ",   "GUADALUPE", "FRANCISCO", "ANA",      "CARLOS",  "LAURA",  "MIGUEL",   "PATRICIA",
    "JORGE", "ROSA",     "LUIS",   "ELENA",     "ALEJANDRO", "VERÓNICA", "RICARDO", "SOFÍA",  "FERNANDO", "ADRIANA",
    "RAÚL",  "GABRIELA", "SERGIO", "CLAUDIA",   "ARTURO",    "BEATRIZ",  "ROBERTO", "MÓNICA", "JAVIER",   "ISABEL"};

constexpr std::array<std::string_view, 25> NOMBRES_COMERCIALES = {
    "LA ESPERANZA", "EL SOL",     "LA ESTRELLA", "EL PORVENIR", "LA PROVIDENCIA", "SAN JOSÉ",  "SANTA FE",
    "LA PALMA",     "EL ROBLE",   "LA FAVORITA", "EL FAROL",    "LA HACIENDA",    "LOS ARCOS", "EL MIRADOR",
    "LA PERLA",     "SAN MIGUEL", "LA ROSITA",   "EL GÜERO",    "LA CANASTA",     "LOS PINOS", "EL BUEN PRECIO",
    "LA ECONÓMICA", "LAS BRISAS", "EL PUEBLITO", "LA NORIA"};

struct Zona {
    std::string_view nombre;
    std::array<std::string_view, 4> ciudades;
};
constexpr std::array<Zona, 5> ZONAS = {{
    {"CENTRO", {"CIUDAD DE MÉXICO", "TOLUCA", "PUEBLA", "CUERNAVACA"}},
    {"OCCIDENTE", {"GUADALAJARA", "ZAPOPAN", "MORELIA", "COLIMA"}},
    {"NORTE", {"MONTERREY", "SALTILLO", "CHIHUAHUA", "TORREÓN"}},
    {"BAJÍO", {"LEÓN", "QUERÉTARO", "AGUASCALIENTES", "IRAPUATO"}},
    {"SURESTE", {"MÉRIDA", "CANCÚN", "VILLAHERMOSA", "CAMPECHE"}},
}};

struct Segmento {
    std::string_view nombre;
    int peso;
    int multiplicador_pm;        // client size
    int descuento_pb;            // usual discount
    int lista_pb;                // price list over the base list
    // Bit i stands for CATEGORIAS[i]: 0b0100111 has bits 0, 1, 2 and 5, so HORECA prefers
    // ABARROTES, BEBIDAS, LÁCTEOS and DESECHABLES. The type has room for eight categories.
    std::uint8_t categorias;     // bit mask of the categories the segment prefers
    std::array<int, 5> canales;  // weights of CANALES
    std::array<std::string_view, 6> giros;
};
// The last weight is 0 in every row of SEGMENTOS, so MOSTRADOR is reached only by the counter
// clients, which get it directly.
constexpr std::array<std::string_view, 5> CANALES = {"RUTA", "TELEVENTA", "VENTA DIRECTA", "E-COMMERCE", "MOSTRADOR"};
constexpr std::array<Segmento, 5> SEGMENTOS = {{
    {"MAYORISTA",
     12,
     3000,
     600,
     10000,
     0x7F,
     {0, 10, 90, 0, 0},
     {"COMERCIALIZADORA", "DISTRIBUIDORA", "ABASTECEDORA", "GRUPO COMERCIAL", "COMERCIALIZADORA", "DISTRIBUIDORA"}},
    {"MINORISTA",
     40,
     700,
     0,
     10400,
     0b1011011,
     {70, 20, 0, 10, 0},
     {"ABARROTES", "TIENDA", "MINISÚPER", "MISCELÁNEA", "DEPÓSITO", "ABARROTES"}},
    {"HORECA",
     20,
     1000,
     200,
     10200,
     0b0100111,
     {60, 30, 0, 10, 0},
     {"RESTAURANTE", "HOTEL", "CAFETERÍA", "TAQUERÍA", "FONDA", "BANQUETES"}},
    {"INSTITUCIONAL",
     15,
     1500,
     400,
     10000,
     0b0111001,
     {0, 30, 70, 0, 0},
     {"HOSPITAL", "COLEGIO", "COMEDOR INDUSTRIAL", "UNIVERSIDAD", "CLÍNICA", "CASA HOGAR"}},
    {"AUTOSERVICIO",
     13,
     2000,
     500,
     10000,
     0x7F,
     {0, 0, 100, 0, 0},
     {"SUPERMERCADO", "AUTOSERVICIO", "SÚPER", "MERCADITO", "SUPERMERCADO", "AUTOSERVICIO"}},
}};
// Positions written by hand: 1 is MINORISTA in SEGMENTOS and, below, 4 is MOSTRADOR in CANALES.
// Reordering either table without changing them would move the counter clients to another segment
// or channel.
constexpr std::size_t SEGMENTO_MINORISTA = 1;
constexpr std::size_t CANAL_MOSTRADOR = 4;

constexpr std::array<std::string_view, 3> NOMBRES_MOSTRADOR = {"PUBLICO GENERAL", "CLIENTE VARIOS", "VENTA MOSTRADOR"};

// Gap multipliers (per-mille of the cycle) of irregular buyers: mean about 1,
// spread wide enough that the deviation of the gaps exceeds half their median.
constexpr std::array<int, 10> GAPS_IRREGULARES = {80, 150, 250, 400, 600, 850, 1150, 1500, 2200, 2820};

// Also the size of the fixed array in lineas_factura, which is filled up to Documento::lineas
// without a further check. Each place that sets or raises the line count of an invoice therefore
// has to stay within this value.
constexpr int LINEAS_MAXIMAS_DOCUMENTO = 40;

// ---------------------------------------------------------------------------
// Masters and plan

struct Vendedor {
    std::string nombre;
    int zona = 0;
    int segmento_afin = 0;
    int capacidad = 1;
};

struct Producto {
    std::string sku;
    std::string nombre;
    int categoria = 0;
    int familia = 0;
    int marca = 0;
    std::string_view unidad;
    int factor_cantidad = 8;       // typical units of one order line
    std::int64_t precio_base = 0;  // cents
    std::int64_t costo_base = 0;   // cents
};

struct Cliente {
    std::string id;
    std::string nombre;
    int vendedor = 0;
    int canal = 0;
    int segmento = 0;
    int zona = 0;
    int ciudad = 0;
    // Counter clients skip the behaviour profile: they have no basket, cycle, discount or order
    // number, and no documents are derived from their invoices.
    bool mostrador = false;
    bool irregular = false;
    bool erosion = false;
    std::int64_t actividad = 1000;  // frequency and line-count weight
    std::int64_t escala_pm = 1000;  // quantity scale
    int descuento_pb = 0;
    int lista_pb = 10000;
    int extra_margen_pb = 0;  // extra discount from dia_margen on
    // The largest value stands for never: no day of a history reaches it, so the dia >= tests stay
    // false. dia_caida and dia_abandono work the same way.
    std::int32_t dia_margen = std::numeric_limits<std::int32_t>::max();
    std::int32_t dia_inicio = 0;
    std::int32_t dia_fin = 0;
    std::int32_t dia_caida = std::numeric_limits<std::int32_t>::max();
    int factor_caida_pm = 1000;
    std::int32_t dia_abandono = std::numeric_limits<std::int32_t>::max();
    std::int64_t ciclo_cd = 3000;  // purchase cycle, hundredths of a day
    std::int64_t lineas_cd = 300;  // mean lines per invoice, hundredths
    // Start and length of the client's slice of canastas_. The first entry of the slice is its
    // staple product.
    std::uint32_t canasta_inicio = 0;
    std::uint32_t canasta_tamano = 0;
};

enum class Clase : std::uint8_t { factura, cancelada, nota_credito, devolucion, bonificacion };

// The position of a record in docs_ is its uid, which seeds its lines and links derived documents
// to their invoice. Lines are not stored but rebuilt from this record when needed, which keeps a
// large history small in memory.
struct Documento {
    std::int32_t dia = 0;
    std::uint32_t cliente = 0;
    std::uint32_t origen = 0;  // the invoice a derived document refers to; itself for invoices
    // Zero marks a derived document that ajustar_total removed; recorrer skips it, and its uid
    // stays in place.
    std::uint16_t lineas = 0;
    std::uint16_t minimo = 1;  // fewest lines an invoice keeps (its credit notes take lines from it)
    Clase clase = Clase::factura;
    std::uint8_t copias = 0;  // invoices: 1 when a cancelled copy mirrors its lines
};

struct LineaInterna {
    std::uint32_t producto = 0;
    // Negative on returned goods, zero on a bonus credit.
    std::int64_t cantidad = 0;
    bool tiene_precio = true;
    int descuento_pb = 0;
    // Cents. precio and costo are per unit, the others for the whole line.
    std::int64_t precio = 0, bruta = 0, descuento = 0, neta = 0, impuestos = 0, total = 0, costo = 0;
};

// Counts back from the day after the end so that whole months are covered: 2024-12-31 and 24
// months give 2025-01-01 minus 24 months, 2023-01-01.
Fecha inicio_historial(Fecha fin, int meses) {
    using namespace std::chrono;
    year_month_day siguiente = (fin + 1).ymd();
    year_month_day inicio = siguiente - months{meses};
    // Subtracting months keeps the day number, which may not exist in the new month. An end of
    // 2024-08-30 with 6 months gives February 31, replaced by February 29.
    if (!inicio.ok()) inicio = inicio.year() / inicio.month() / last;
    return Fecha(static_cast<std::int32_t>(sys_days(inicio).time_since_epoch().count()));
}

// Day 0 is 1970-01-01, a Thursday, hence the 4. The 7 keeps the sum positive for earlier days: day
// -1 gives (-1 + 7 + 4) % 7 = 3, a Wednesday.
int dia_semana(std::int32_t dia) {  // 0 = Sunday
    return static_cast<int>(((dia % 7) + 7 + 4) % 7);
}

std::string con_ceros(std::int64_t n, int ancho) {
    std::string s = std::to_string(n);
    if (static_cast<int>(s.size()) < ancho) s.insert(0, static_cast<std::size_t>(ancho) - s.size(), '0');
    return s;
}

// Holds the masters and the plan of a history, both complete once the constructor returns;
// recorrer is const and gives the same lines each time it is run. Masters are built in order
// because clients refer to sellers by index and planear needs the products for the baskets.
// Objects refer to each other by index, so the vectors can grow without breaking the links.
class Historial {
public:
    explicit Historial(const OpcionesGenerador& opciones) : o_(resolver_opciones(opciones)) {
        fin_ = o_.fecha_fin.dias;
        inicio_ = inicio_historial(o_.fecha_fin, o_.meses).dias;
        const Fecha f_inicio(inicio_);
        anio_inicio_ = f_inicio.anio();
        mes_inicio_ = static_cast<int>(f_inicio.mes());
        crear_vendedores();
        crear_productos();
        crear_clientes();
        planear();
    }

    const OpcionesGenerador& opciones() const { return o_; }

    void recorrer(const std::function<void(const LineaGenerada&)>& recibir) const;

private:
    // -- masters
    void crear_vendedores();
    void crear_productos();
    void crear_clientes();
    std::string nombre_cliente(Azar& azar, int segmento);
    void crear_canasta(Azar& azar, Cliente& c);
    std::uint32_t producto_popular(Azar& azar) const;

    // -- plan
    void planear();
    void perfilar_clientes(Azar& azar);
    void calibrar_clientes();
    void crear_facturas(Azar& azar);
    void derivar_documentos(Azar& azar);
    void ajustar_total(Azar& azar);
    void forzar_productos(Azar& azar);
    // Returns the uid of the new record. The push can move docs_ in memory, so a reference to a
    // Documento taken before this call must not be used after it.
    std::uint32_t agregar(const Documento& d) {
        docs_.push_back(d);
        return static_cast<std::uint32_t>(docs_.size() - 1);
    }
    std::int32_t dia_habil(std::int32_t dia, std::int32_t desde, std::int32_t hasta) const;
    int lineas_factura_muestra(Azar& azar, const Cliente& c, std::int32_t dia) const;

    // -- lines
    void lineas_de(std::uint32_t uid, std::vector<LineaInterna>& salida, std::vector<LineaInterna>& auxiliar) const;
    void lineas_factura(std::uint32_t uid, std::vector<LineaInterna>& salida) const;
    // Cost rises in a straight line, month by month: 120000 is 12 months times 10,000 basis
    // points. At 800 points and month 12 the factor is 129600 / 120000 = 1.08, so 1000 cents
    // become 1080. List prices move only at the turn of the year, so the margin drifts in between.
    std::int64_t costo_en(const Producto& p, int mes_idx) const {
        const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(p.categoria)];
        return escalar(p.costo_base, 120000 + static_cast<std::int64_t>(cat.inflacion_costo_pb) * mes_idx, 120000);
    }
    int meses_desde_inicio(Fecha f) const {
        return (f.anio() - anio_inicio_) * 12 + static_cast<int>(f.mes()) - mes_inicio_;
    }
    // bruta and descuento must be set before the call. Tax is taken on the amount after discount.
    // Negative amounts work too, since escalar rounds them like their positive counterparts.
    void completar_importes(LineaInterna& l, const Producto& p) const {
        const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(p.categoria)];
        l.neta = l.bruta - l.descuento;
        l.impuestos = escalar(l.neta, cat.iva_pb, 10000);
        l.total = l.neta + l.impuestos;
    }

    OpcionesGenerador o_;
    std::int32_t inicio_ = 0, fin_ = 0;
    int anio_inicio_ = 0, mes_inicio_ = 1;
    std::vector<Vendedor> vendedores_;
    std::vector<Producto> productos_;
    std::vector<std::int64_t> popularidad_acumulada_;
    std::vector<Cliente> clientes_;
    std::vector<std::uint32_t> canastas_;
    std::vector<std::uint32_t> abandonados_;  // per client: abandoned product or UINT32_MAX
    // Records are appended and never erased, since uids are positions here. Invoices from
    // crear_facturas come first, then derived documents, then any invoices ajustar_total adds.
    std::vector<Documento> docs_;
    std::vector<std::uint32_t> facturas_;         // uids of invoices
    std::vector<std::uint32_t> forzados_inicio_;  // per uid, offset into forzados_
    std::vector<std::uint32_t> forzados_;
    std::vector<std::uint32_t> orden_;
    // Lines planned for each counter client, not for all of them together.
    std::int64_t lineas_mostrador_ = 0;
};

// ---------------------------------------------------------------------------
// Masters

void Historial::crear_vendedores() {
    Azar azar(mezclar(o_.semilla, 11));
    // Half the sellers plus one, at most the five zones: 4 sellers cover 3 zones, 8 or more cover
    // all 5.
    const int zonas = std::clamp(o_.vendedores / 2 + 1, 1, static_cast<int>(ZONAS.size()));
    std::unordered_set<std::string> usados;
    for (int i = 0; i < o_.vendedores; ++i) {
        Vendedor v;
        for (int intento = 0;; ++intento) {
            v.nombre = std::string(azar.elegir(NOMBRES)) + " " + std::string(azar.elegir(APELLIDOS)) + " " +
                       std::string(azar.elegir(APELLIDOS));
            // After 21 repeated names the seller's number is added; no other seller has that
            // suffix, so the loop ends.
            if (intento > 20) v.nombre += " " + std::to_string(i + 1);
            if (usados.insert(v.nombre).second) break;
        }
        v.zona = i % zonas;
        v.segmento_afin = i % static_cast<int>(SEGMENTOS.size());
        v.capacidad = static_cast<int>(azar.entre(1, 4));
        vendedores_.push_back(std::move(v));
    }
}

void Historial::crear_productos() {
    Azar azar(mezclar(o_.semilla, 12));
    std::unordered_set<std::string> usados;
    productos_.reserve(static_cast<std::size_t>(o_.productos));
    for (int i = 0; i < o_.productos; ++i) {
        Producto p;
        p.categoria = static_cast<int>(elegir_ponderado(azar, PESO_CATEGORIA));
        const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(p.categoria)];
        p.familia = static_cast<int>(azar.menor_que(4));
        std::string_view presentacion;
        for (int intento = 0;; ++intento) {
            const auto& articulo = cat.articulos[static_cast<std::size_t>(p.familia)][azar.menor_que(4)];
            p.marca = static_cast<int>(azar.menor_que(MARCAS.size()));
            presentacion = azar.elegir(cat.presentaciones);
            p.nombre = std::string(articulo) + " " + std::string(MARCAS[static_cast<std::size_t>(p.marca)]) + " " +
                       std::string(presentacion);
            // After 31 taken names the product's number is added, which ends the search. One
            // family has 4 articles, 14 brands and 4 presentations, 224 plain names, so a large
            // catalogue can run into repeats.
            if (intento > 30) p.nombre += " MOD. " + std::to_string(i + 1);
            if (usados.count(p.nombre) == 0) break;
        }
        // Price of one piece at this point. The branches below turn it into the price of the sales
        // unit and lower the typical order quantity as the unit grows: 8 for pieces, 4 for packs,
        // 2 for cases.
        p.precio_base = azar.entre(cat.precio_min, cat.precio_max);
        if (presentacion.starts_with("CAJA") || presentacion.starts_with("DISPLAY")) {
            p.unidad = "CJA";
            p.factor_cantidad = 2;
            p.precio_base *= 6;
        } else if (presentacion.starts_with("PAQ")) {
            p.unidad = "PAQ";
            p.factor_cantidad = 4;
            p.precio_base *= 2;
        } else if (azar.por_diezmil(1800)) {
            // Sold by the case of twelve.
            p.nombre += " C/12";
            p.unidad = "CJA";
            p.factor_cantidad = 2;
            p.precio_base *= 12;
        } else {
            p.unidad = "PZA";
            p.factor_cantidad = 8;
        }
        usados.insert(p.nombre);
        // A few loss leaders sell with a thin margin; discounts push them below cost.
        const std::int64_t margen_pm =
            azar.por_diezmil(200) ? azar.entre(40, 80) : azar.entre(cat.margen_min_pm, cat.margen_max_pm);
        // The margin is a share of the price, not of the cost: 5000 cents at 250 per-mille cost
        // 5000 * 750 / 1000 = 3750. Working from the final price keeps cost and price in the same
        // sales unit.
        p.costo_base = escalar(p.precio_base, 1000 - margen_pm, 1000);
        p.sku = std::string(cat.prefijo) + "-" + con_ceros(10000 + i, 5);
        productos_.push_back(std::move(p));
    }
    // Popularity: a product's weight falls with its (random) rank.
    std::vector<std::uint32_t> rango(productos_.size());
    std::iota(rango.begin(), rango.end(), 0u);
    // A Fisher-Yates shuffle written out: the standard does not fix the order std::shuffle gives
    // for a generator, which would tie the ranking to the library in use.
    for (std::size_t i = rango.size(); i > 1; --i) std::swap(rango[i - 1], rango[azar.menor_que(i)]);
    std::vector<std::int64_t> peso(productos_.size());
    // The weight at rank r is 1,000,000 / (r + 8): 125,000 for the first, 10,000 for rank 92. The
    // 8 flattens the top, so the second product weighs 111,111 and not half of the first.
    for (std::size_t r = 0; r < rango.size(); ++r) peso[rango[r]] = 1'000'000 / static_cast<std::int64_t>(r + 8);
    popularidad_acumulada_.resize(peso.size());
    std::partial_sum(peso.begin(), peso.end(), popularidad_acumulada_.begin());
}

std::uint32_t Historial::producto_popular(Azar& azar) const {
    // r lies below the total, and the first running total above r marks the product. With totals
    // 5, 8 and 10, r = 5 gives index 1, so a product owns as many values of r as its weight.
    const auto r = static_cast<std::int64_t>(azar.menor_que(static_cast<std::uint64_t>(popularidad_acumulada_.back())));
    return static_cast<std::uint32_t>(
        std::upper_bound(popularidad_acumulada_.begin(), popularidad_acumulada_.end(), r) -
        popularidad_acumulada_.begin());
}

// Joins one of the segment's trades with a random form of name. Names can repeat, and
// crear_clientes asks again when one does. The commas and quotes in some forms make agregar_campo
// quote the CSV field.
std::string Historial::nombre_cliente(Azar& azar, int segmento) {
    const Segmento& seg = SEGMENTOS[static_cast<std::size_t>(segmento)];
    const std::string giro(azar.elegir(seg.giros));
    std::string nombre;
    const auto variante = azar.menor_que(10);
    if (segmento == 0) {
        if (variante < 4) nombre = giro + " " + std::string(azar.elegir(APELLIDOS)) + " HERMANOS";
        else if (variante < 7)
            nombre = giro + " " + std::string(azar.elegir(APELLIDOS)) + " Y " + std::string(azar.elegir(APELLIDOS));
        else nombre = giro + " " + std::string(azar.elegir(NOMBRES_COMERCIALES));
        static constexpr std::array<std::string_view, 4> SOCIEDADES = {" S.A. DE C.V.", ", S.A. DE C.V.",
                                                                       " S. DE R.L. DE C.V.", ""};
        nombre += azar.elegir(SOCIEDADES);
    } else if (variante < 5) {
        nombre = giro + " " + std::string(azar.elegir(NOMBRES_COMERCIALES));
    } else if (variante < 8) {
        nombre = giro + " " + std::string(azar.elegir(NOMBRES)) + " " + std::string(azar.elegir(APELLIDOS));
    } else if (segmento == static_cast<int>(SEGMENTO_MINORISTA) && variante == 9) {
        // Shops known by a nickname, written between quotes.
        nombre = giro + " \"" + std::string(azar.elegir(NOMBRES_COMERCIALES)) + "\"";
    } else {
        nombre = giro + " " + std::string(azar.elegir(APELLIDOS));
    }
    return nombre;
}

// Appends the client's basket to canastas_. The size follows lineas_cd, so calibrar_clientes must
// have run: a mean of 4.80 lines gives 4 * 3 plus 0 to 5, that is 12 to 17 products, with 40 as
// the upper limit. Drawing by popularity tends to put popular products first, and lineas_factura
// favours the first places.
void Historial::crear_canasta(Azar& azar, Cliente& c) {
    const Segmento& seg = SEGMENTOS[static_cast<std::size_t>(c.segmento)];
    const auto base = static_cast<std::int64_t>(c.lineas_cd / 100);
    const auto tamano = std::clamp<std::int64_t>(
        base * 3 + azar.entre(0, 5), 3, std::min<std::int64_t>(40, static_cast<std::int64_t>(productos_.size())));
    c.canasta_inicio = static_cast<std::uint32_t>(canastas_.size());
    for (std::int64_t k = 0; k < tamano; ++k) {
        std::uint32_t elegido = 0;
        bool hallado = false;
        for (int intento = 0; intento < 30 && !hallado; ++intento) {
            const std::uint32_t p = producto_popular(azar);
            // Products of preferred categories pass; others pass one time in four, so a basket is
            // typical of its segment without being closed to the rest.
            const bool afin = (seg.categorias >> productos_[p].categoria) & 1u;
            if (!afin && !azar.por_diezmil(2500)) continue;
            if (std::find(canastas_.begin() + c.canasta_inicio, canastas_.end(), p) != canastas_.end()) continue;
            elegido = p;
            hallado = true;
        }
        // Thirty misses in a row end the basket early, so canasta_tamano can be below tamano, and
        // readers test it before using a basket.
        if (!hallado) break;
        canastas_.push_back(elegido);
    }
    c.canasta_tamano = static_cast<std::uint32_t>(canastas_.size() - c.canasta_inicio);
}

void Historial::crear_clientes() {
    Azar azar(mezclar(o_.semilla, 13));
    std::unordered_set<std::string> usados;
    // Under 20 clients there are none, from 20 one, from 40 two, from 60 three, which is also the
    // number of names in NOMBRES_MOSTRADOR.
    const int mostradores = o_.clientes >= 20 ? std::min(3, o_.clientes / 20) : 0;
    std::vector<int> peso_vendedor(vendedores_.size());
    std::array<int, SEGMENTOS.size()> peso_segmento{};
    for (std::size_t s = 0; s < SEGMENTOS.size(); ++s) peso_segmento[s] = SEGMENTOS[s].peso;

    clientes_.reserve(static_cast<std::size_t>(o_.clientes));
    for (int i = 0; i < o_.clientes; ++i) {
        Cliente c;
        c.id = "C" + con_ceros(i + 1, 5);
        // Counter clients come first and take no random draws. They belong to the first seller and
        // keep the default list and a zero discount.
        if (i < mostradores) {
            c.nombre = std::string(NOMBRES_MOSTRADOR[static_cast<std::size_t>(i)]);
            c.mostrador = true;
            c.vendedor = 0;
            c.zona = vendedores_[0].zona;
            c.ciudad = 0;
            c.segmento = static_cast<int>(SEGMENTO_MINORISTA);
            c.canal = static_cast<int>(CANAL_MOSTRADOR);
            usados.insert(c.nombre);
            clientes_.push_back(std::move(c));
            continue;
        }
        // Every seller gets at least one client; then by capacity, more often
        // in the seller's own segment.
        const int regular = i - mostradores;
        if (regular < static_cast<int>(vendedores_.size())) {
            c.vendedor = regular;
            c.segmento = vendedores_[static_cast<std::size_t>(regular)].segmento_afin;
        } else {
            for (std::size_t v = 0; v < vendedores_.size(); ++v) peso_vendedor[v] = vendedores_[v].capacidad;
            c.vendedor = static_cast<int>(elegir_ponderado(azar, peso_vendedor));
            c.segmento = azar.por_diezmil(4000) ? vendedores_[static_cast<std::size_t>(c.vendedor)].segmento_afin
                                                : static_cast<int>(elegir_ponderado(azar, peso_segmento));
        }
        const Segmento& seg = SEGMENTOS[static_cast<std::size_t>(c.segmento)];
        c.zona = vendedores_[static_cast<std::size_t>(c.vendedor)].zona;
        c.ciudad = static_cast<int>(azar.menor_que(4));
        c.canal = static_cast<int>(elegir_ponderado(azar, seg.canales));
        for (int intento = 0;; ++intento) {
            c.nombre = nombre_cliente(azar, c.segmento);
            if (intento > 20) c.nombre += " SUC. " + std::to_string(i + 1);
            if (usados.insert(c.nombre).second) break;
        }
        // Size: bounded heavy tail (1x to 20x) times the segment's multiplier.
        const std::int64_t tamano_pm = 1'000'000 / azar.entre(50, 1000);
        const std::int64_t w = tamano_pm * seg.multiplicador_pm / 1000;
        // A draw of 200 gives size 5000, and in HORECA w = 5000: the root of 5,000,000 is 2236, so
        // actividad is 1000 + 1118 = 2118 and escala_pm 1059. The root narrows the spread: w runs
        // from 700 to 60,000, but actividad from 1418 to 4872.
        c.actividad = 1000 + raiz_entera(w * 1000) / 2;
        c.escala_pm = c.actividad / 2;
        c.descuento_pb = seg.descuento_pb + static_cast<int>(azar.entre(0, 400));
        c.lista_pb = seg.lista_pb;
        clientes_.push_back(std::move(c));
    }
}

// ---------------------------------------------------------------------------
// Plan

std::int32_t Historial::dia_habil(std::int32_t dia, std::int32_t desde, std::int32_t hasta) const {
    // Moves a Sunday to Monday, or to Saturday when Monday falls after hasta. A range holding
    // nothing but that Sunday keeps it. desde must not be after hasta, as std::clamp requires.
    dia = std::clamp(dia, desde, hasta);
    if (dia_semana(dia) == 0) {
        if (dia + 1 <= hasta) ++dia;
        else if (dia - 1 >= desde) --dia;
    }
    return dia;
}

// Gives each regular client its behaviour: regularity, active span, and possibly a drop in
// purchases, frequent rebates or a growing discount. It must run before calibrar_clientes, which
// shares out the lines by active days.
void Historial::perfilar_clientes(Azar& azar) {
    const std::int32_t span = fin_ - inicio_ + 1;
    for (auto& c : clientes_) {
        if (c.mostrador) {
            c.dia_inicio = inicio_;
            c.dia_fin = fin_;
            continue;
        }
        c.irregular = azar.por_diezmil(2500);
        const bool nuevo = azar.por_diezmil(1200);
        const bool perdido = azar.por_diezmil(1000);
        c.dia_inicio = nuevo ? inicio_ + static_cast<std::int32_t>(azar.entre(span / 5, span * 3 / 4))
                             : inicio_ + static_cast<std::int32_t>(azar.entre(0, std::min(20, span / 10)));
        c.dia_fin = fin_;
        if (perdido) {
            // entre needs its bounds in order. A six-month history has a span / 2 near 90, below
            // the lower bound of 100, so the maximum raises it back to 100.
            const std::int32_t hasta = std::max(100, std::min(330, span / 2));
            c.dia_fin = fin_ - static_cast<std::int32_t>(azar.entre(100, hasta));
        }
        // A client both new and lost could start after it ends. The start is moved back to 60 days
        // before the end, but not before the history.
        if (c.dia_fin - c.dia_inicio < 60) c.dia_inicio = std::max(inicio_, c.dia_fin - 60);
        if (!perdido) {
            if (azar.por_diezmil(1000)) {  // buys less in the last months
                c.dia_caida = fin_ - static_cast<std::int32_t>(azar.entre(75, 120));
                c.factor_caida_pm = static_cast<int>(azar.entre(200, 500));
            }
            c.erosion = azar.por_diezmil(700);  // credit notes eat its recent sales
            if (azar.por_diezmil(600)) {        // discount grows in the last quarter
                // With the last day included this makes 90 days, the same window
                // derivar_documentos uses for recent invoices.
                c.dia_margen = fin_ - 89;
                c.extra_margen_pb = static_cast<int>(azar.entre(600, 1500));
            }
        }
        if (azar.por_diezmil(800)) c.descuento_pb += static_cast<int>(azar.entre(1000, 2200));  // price outlier
        if (azar.por_diezmil(500)) c.lista_pb += static_cast<int>(azar.entre(400, 900));        // dearer list
    }
}

// Sets how often each regular client buys and how many lines its invoices have, so that the plan
// lands near the requested total and ajustar_total has less to correct.
void Historial::calibrar_clientes() {
    const std::int64_t T = o_.lineas;
    std::int64_t mostradores = 0;
    for (const auto& c : clientes_) mostradores += c.mostrador ? 1 : 0;
    // One per cent of the lines for each counter client; the next line also holds back 5% for
    // derived documents. The Demo, with 6000 lines and 3 counters, leaves 6000 - 180 - 300 = 5520
    // for regular invoices.
    lineas_mostrador_ = mostradores > 0 ? T / 100 : 0;
    const std::int64_t t_facturas = std::max<std::int64_t>(T - mostradores * lineas_mostrador_ - T * 5 / 100, 1);

    std::int64_t suma_dias = 0, suma_ad = 0;
    for (const auto& c : clientes_) {
        if (c.mostrador) continue;
        const std::int64_t d = c.dia_fin - c.dia_inicio + 1;
        suma_dias += d;
        suma_ad += d * c.actividad;
    }
    if (suma_ad == 0) return;
    // About one invoice every 25 days for an average client, with between
    // 2 and 8 lines per invoice on average.
    const std::int64_t e_deseado = std::max<std::int64_t>(suma_dias / 25, 1);
    const std::int64_t lineas_media_cd = std::clamp<std::int64_t>(t_facturas * 100 / e_deseado, 200, 800);
    // Counted again from the clamped mean so that invoices times lines still gives about
    // t_facturas. With 5520 lines and 4000 wanted invoices the mean of 1.38 rises to 2.00, and E
    // falls to 2760.
    const std::int64_t E = std::max<std::int64_t>(t_facturas * 100 / lineas_media_cd, 1);

    std::int64_t suma_e = 0, suma_ea = 0;
    std::vector<std::int64_t> eventos(clientes_.size(), 0);
    for (std::size_t i = 0; i < clientes_.size(); ++i) {
        auto& c = clientes_[i];
        if (c.mostrador) continue;
        const std::int64_t d = c.dia_fin - c.dia_inicio + 1;
        // Each client's share of E goes by actividad times active days, rounded to the nearest. At
        // least one invoice is kept, which also protects the division on the next line.
        eventos[i] = std::max<std::int64_t>(1, (E * c.actividad * d + suma_ad / 2) / suma_ad);
        c.ciclo_cd = std::max<std::int64_t>(100, d * 100 / eventos[i]);
        suma_e += eventos[i];
        suma_ea += eventos[i] * c.actividad;
    }
    const std::int64_t tope = std::min<std::int64_t>(LINEAS_MAXIMAS_DOCUMENTO, o_.productos);
    for (std::size_t i = 0; i < clientes_.size(); ++i) {
        auto& c = clientes_[i];
        if (c.mostrador) continue;
        // Busier clients get longer invoices as well. The factor suma_e / suma_ea brings the mean
        // over all planned invoices back to lineas_media_cd, apart from rounding and the clamp.
        c.lineas_cd = std::clamp<std::int64_t>(lineas_media_cd * c.actividad * suma_e / suma_ea, 100, tope * 100);
    }
}

// Draws a count from half to one and a half times the client's mean. The fraction becomes a
// chance: x = 345 gives 3 lines, or 4 in 45% of cases, so the average is not lost to truncation. A
// client past dia_caida keeps six tenths of the count.
int Historial::lineas_factura_muestra(Azar& azar, const Cliente& c, std::int32_t dia) const {
    const std::int64_t tope = std::min<std::int64_t>(LINEAS_MAXIMAS_DOCUMENTO, o_.productos);
    const std::int64_t x = c.lineas_cd * azar.entre(500, 1500) / 1000;
    std::int64_t n = x / 100 + (azar.entre(0, 99) < x % 100 ? 1 : 0);
    if (dia >= c.dia_caida) n = n * 6 / 10;
    return static_cast<int>(std::clamp<std::int64_t>(n, 1, tope));
}

// Walks each client's active span and records its invoices. Documents of one client follow each
// other here; date order is made at the end of planear.
void Historial::crear_facturas(Azar& azar) {
    const std::int32_t span = fin_ - inicio_ + 1;
    for (std::uint32_t ci = 0; ci < clientes_.size(); ++ci) {
        const Cliente& c = clientes_[ci];
        Documento d;
        d.cliente = ci;
        d.clase = Clase::factura;
        if (c.mostrador) {
            // Counter sales: one or two lines, spread over the whole history
            // with the general seasonality.
            const std::int64_t tickets = std::max<std::int64_t>(1, lineas_mostrador_ * 100 / 150);
            for (std::int64_t k = 0; k < tickets; ++k) {
                std::int32_t dia = inicio_;
                for (int intento = 0; intento < 6; ++intento) {
                    dia = inicio_ + static_cast<std::int32_t>(azar.menor_que(static_cast<std::uint64_t>(span)));
                    const int mes = static_cast<int>(Fecha(dia).mes());
                    // Accepts the day with a chance of the month's factor over 1300: about 96% in
                    // December and 68% in January. After six refusals the last day drawn is kept.
                    if (azar.por_diezmil(ESTACIONES[0][static_cast<std::size_t>(mes - 1)] * 10000 / 1300)) break;
                }
                d.dia = dia_habil(dia, inicio_, fin_);
                d.lineas = static_cast<std::uint16_t>(std::min<std::int64_t>(azar.entre(1, 2), o_.productos));
                agregar(d);
            }
            continue;
        }
        int emitidas = 0;
        std::int64_t t = static_cast<std::int64_t>(c.dia_inicio) * 100 + azar.entre(0, c.ciclo_cd);
        while (t / 100 <= c.dia_fin) {
            const auto dia = static_cast<std::int32_t>(t / 100);
            bool acepta = true;
            if (c.irregular) {
                const int mes = static_cast<int>(Fecha(dia).mes());
                acepta = azar.por_diezmil(ESTACIONES[0][static_cast<std::size_t>(mes - 1)] * 10000 / 1300);
            }
            if (dia >= c.dia_caida && azar.por_diezmil(3500)) acepta = false;
            if (acepta) {
                d.dia = dia_habil(dia, c.dia_inicio, c.dia_fin);
                d.lineas = static_cast<std::uint16_t>(lineas_factura_muestra(azar, c, d.dia));
                agregar(d);
                ++emitidas;
            }
            std::int64_t salto;
            // The 77 makes up for refused visits: the month factors average about 1008, and 1008 /
            // 1300 is close to 0.78, so gaps are shortened by about as much. With a cycle of 3000
            // and a multiplier of 400 the gap is 924, or 9.24 days. Regular buyers vary by 15%
            // around their cycle.
            if (c.irregular)
                salto = c.ciclo_cd * GAPS_IRREGULARES[azar.menor_que(GAPS_IRREGULARES.size())] * 77 / 100000;
            else salto = c.ciclo_cd * azar.entre(850, 1150) / 1000;
            // At least one day forward, so the loop always ends.
            t += std::max<std::int64_t>(salto, 100);
        }
        // A client whose visits were all refused still gets one invoice, so every client appears
        // in the plan.
        if (emitidas == 0) {
            const std::int32_t d_c = c.dia_fin - c.dia_inicio + 1;
            d.dia = dia_habil(c.dia_inicio + static_cast<std::int32_t>(azar.menor_que(static_cast<std::uint64_t>(d_c))),
                              c.dia_inicio, c.dia_fin);
            d.lineas = static_cast<std::uint16_t>(lineas_factura_muestra(azar, c, d.dia));
            agregar(d);
        }
    }
    for (std::uint32_t uid = 0; uid < docs_.size(); ++uid) {
        docs_[uid].origen = uid;
        facturas_.push_back(uid);
    }
}

// Derived documents are appended after all invoices, each pointing to its invoice by origen. One
// invoice can get a cancelled copy, a return and a rebate, each drawn on its own.
void Historial::derivar_documentos(Azar& azar) {
    const std::size_t n_facturas = facturas_.size();
    for (std::size_t k = 0; k < n_facturas; ++k) {
        const std::uint32_t uid = facturas_[k];
        // A copy, not a reference: agregar can move docs_. For the same reason minimo and copias
        // are written through docs_[uid].
        const Documento f = docs_[uid];
        const Cliente& c = clientes_[f.cliente];
        if (c.mostrador) continue;
        Documento d;
        d.cliente = f.cliente;
        d.origen = uid;
        if (azar.por_diezmil(100)) {  // cancelled and issued again the same day
            d.dia = f.dia;
            d.clase = Clase::cancelada;
            d.lineas = f.lineas;
            agregar(d);
            // Tells ajustar_total that one line more or less on this invoice changes the total by
            // two.
            docs_[uid].copias = 1;
        }
        if (azar.por_diezmil(200)) {  // goods returned some days later
            d.dia = f.dia + static_cast<std::int32_t>(azar.entre(2, 20));
            if (d.dia <= fin_) {
                d.dia = dia_habil(d.dia, f.dia, fin_);
                d.clase = azar.por_diezmil(7000) ? Clase::nota_credito : Clase::devolucion;
                d.lineas = static_cast<std::uint16_t>((f.lineas >= 2 && azar.por_diezmil(3000)) ? 2 : 1);
                agregar(d);
                // A two-line return needs two lines to take back, so ajustar_total may not shrink
                // the invoice below that.
                docs_[uid].minimo = std::max(docs_[uid].minimo, d.lineas);
            }
        }
        const bool reciente = f.dia > fin_ - 90;
        // A client with erosion gets a rebate on 55% of its invoices from the last 90 days; the
        // other cases have 0.6%.
        if (azar.por_diezmil(c.erosion && reciente ? 5500 : 60)) {  // rebate credited on the invoice
            d.dia = f.dia + static_cast<std::int32_t>(azar.entre(1, 10));
            if (d.dia <= fin_) {
                d.dia = dia_habil(d.dia, f.dia, fin_);
                d.clase = Clase::bonificacion;
                d.lineas = 1;
                agregar(d);
            }
        }
    }
}

// Brings the planned lines to exactly o_.lineas in three steps: take lines from invoices, remove
// derived documents, add lines or invoices. Changes that would pass the target are refused in both
// directions. It must run before forzar_productos, which places products according to the final
// line counts.
void Historial::ajustar_total(Azar& azar) {
    const std::int64_t objetivo = o_.lineas;
    const std::int64_t tope = std::min<std::int64_t>(LINEAS_MAXIMAS_DOCUMENTO, o_.productos);
    auto total_lineas = [&] {
        std::int64_t t = 0;
        // A cancelled copy counts with its invoice's present lines because lineas_de rebuilds it
        // from the invoice; its own field is brought up to date at the end.
        for (const auto& d : docs_) t += d.clase == Clase::cancelada ? docs_[d.origen].lineas : d.lineas;
        return t;
    };
    std::int64_t total = total_lineas();
    // Too many lines: drop lines from invoices, then derived documents.
    std::int64_t intentos = 0;
    // Random picks can keep hitting invoices already at their minimum; the limit, 64 draws per
    // invoice plus 1000, lets the loop give up and leave the rest to the next step.
    const std::int64_t max_intentos = 64 * static_cast<std::int64_t>(facturas_.size()) + 1000;
    while (total > objetivo && intentos < max_intentos) {
        ++intentos;
        Documento& f = docs_[facturas_[azar.menor_que(facturas_.size())]];
        const std::int64_t paso = 1 + f.copias;
        if (f.lineas > f.minimo && total - paso >= objetivo) {
            --f.lineas;
            total -= paso;
        }
    }
    // Goes from the last record back; derived documents lie after the invoices, so they are met
    // first.
    for (std::size_t i = docs_.size(); i-- > 0 && total > objetivo;) {
        Documento& d = docs_[i];
        if (d.clase == Clase::factura || d.lineas == 0) continue;
        const std::int64_t n = d.clase == Clase::cancelada ? docs_[d.origen].lineas : d.lineas;
        if (total - n < objetivo) continue;
        // With the copy gone, a line added to the invoice counts once; the adding loop below reads
        // this.
        if (d.clase == Clase::cancelada) docs_[d.origen].copias = 0;
        d.lineas = 0;  // removed
        total -= n;
    }
    // Too few lines: add lines to invoices; new invoices when all are full.
    intentos = 0;
    while (total < objetivo) {
        ++intentos;
        // intentos counts draws since the start or since the last added invoice. Past the limit a
        // one-line invoice is added, which brings the total one closer, so the loop ends even if
        // one line is missing and the invoices drawn would add two.
        if (intentos > max_intentos) {
            // Every invoice is full: one more invoice for a random client.
            const auto ci = static_cast<std::uint32_t>(azar.menor_que(clientes_.size()));
            const Cliente& c = clientes_[ci];
            Documento d;
            d.cliente = ci;
            d.dia = dia_habil(c.dia_inicio + static_cast<std::int32_t>(azar.menor_que(
                                                 static_cast<std::uint64_t>(c.dia_fin - c.dia_inicio + 1))),
                              c.dia_inicio, c.dia_fin);
            d.lineas = 1;
            const std::uint32_t uid = agregar(d);
            docs_[uid].origen = uid;
            facturas_.push_back(uid);
            ++total;
            intentos = 0;
            continue;
        }
        Documento& f = docs_[facturas_[azar.menor_que(facturas_.size())]];
        const std::int64_t paso = 1 + f.copias;
        const std::int64_t tope_doc = clientes_[f.cliente].mostrador ? std::min<std::int64_t>(3, tope) : tope;
        if (f.lineas < tope_doc && total + paso <= objetivo) {
            ++f.lineas;
            total += paso;
        }
    }
    if (total != objetivo)
        throw ErrorValor("No fue posible repartir " + std::to_string(objetivo) +
                         " líneas entre los documentos; pide más líneas por cliente.");
    for (auto& d : docs_)
        if (d.clase == Clase::cancelada && d.lineas != 0) d.lineas = docs_[d.origen].lineas;
}

void Historial::forzar_productos(Azar& azar) {
    // Every product gets one line in some invoice, so the catalogue is complete.
    std::vector<std::uint32_t> orden(productos_.size());
    std::iota(orden.begin(), orden.end(), 0u);
    for (std::size_t i = orden.size(); i > 1; --i) std::swap(orden[i - 1], orden[azar.menor_que(i)]);
    std::vector<std::uint16_t> cuenta(docs_.size(), 0);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> asignados;  // (uid, product)
    asignados.reserve(orden.size());
    for (const std::uint32_t p : orden) {
        // Starts at a random invoice and goes round the list until one has a line free, so
        // products spread over the history and a free line is found whenever there is one.
        const std::size_t inicio = azar.menor_que(facturas_.size());
        bool hecho = false;
        for (std::size_t k = 0; k < facturas_.size() && !hecho; ++k) {
            const std::uint32_t uid = facturas_[(inicio + k) % facturas_.size()];
            if (cuenta[uid] < docs_[uid].lineas) {
                ++cuenta[uid];
                asignados.emplace_back(uid, p);
                hecho = true;
            }
        }
        if (!hecho) throw ErrorValor("El historial no tiene líneas suficientes para todos los productos.");
    }
    std::sort(asignados.begin(), asignados.end());
    // Offsets by counting: each uid's number of products is written one place later, and the
    // running sum turns counts into starts. With products on uids 0, 0 and 2 of three documents,
    // the counts 0 2 0 1 become 0 2 2 3, so uid 0 owns places 0 and 1, uid 1 none and uid 2 place
    // 2. The sort above puts forzados_ in the same order.
    forzados_inicio_.assign(docs_.size() + 1, 0);
    for (const auto& a : asignados) ++forzados_inicio_[a.first + 1];
    std::partial_sum(forzados_inicio_.begin(), forzados_inicio_.end(), forzados_inicio_.begin());
    forzados_.resize(asignados.size());
    for (std::size_t i = 0; i < asignados.size(); ++i) forzados_[i] = asignados[i].second;
}

// Each stage has its own generator, and the data fixes the order: spans from the profiles feed the
// calibration, whose line means size the baskets and whose cycles pace the invoices.
void Historial::planear() {
    Azar perfil(mezclar(o_.semilla, 21));
    perfilar_clientes(perfil);
    calibrar_clientes();

    Azar canasta(mezclar(o_.semilla, 22));
    abandonados_.assign(clientes_.size(), std::numeric_limits<std::uint32_t>::max());
    for (std::size_t i = 0; i < clientes_.size(); ++i) {
        auto& c = clientes_[i];
        if (c.mostrador) continue;
        crear_canasta(canasta, c);
        // Regular frequent buyers may drop their staple product long before the end.
        const bool candidato = !c.irregular && c.dia_fin == fin_ && c.ciclo_cd <= 2500 && c.canasta_tamano > 1;
        // Three in ten candidates stop buying the first product of their basket 200 to 320 days
        // before the end.
        if (candidato && canasta.por_diezmil(3000)) {
            const std::int32_t dia = fin_ - static_cast<std::int32_t>(canasta.entre(200, 320));
            // More than 150 days of buying must come before the drop. A six-month history has no
            // such client, as 200 days before its end lies before its start.
            if (dia > c.dia_inicio + 150) {
                c.dia_abandono = dia;
                abandonados_[i] = canastas_[c.canasta_inicio];
            }
        }
    }

    Azar plan(mezclar(o_.semilla, 23));
    crear_facturas(plan);
    derivar_documentos(plan);
    ajustar_total(plan);
    forzar_productos(plan);

    orden_.resize(docs_.size());
    std::iota(orden_.begin(), orden_.end(), 0u);
    // Date order; a cancelled invoice comes right before the one that replaces it.
    auto clave = [&](std::uint32_t uid) {
        const Documento& d = docs_[uid];
        const bool copia = d.clase == Clase::cancelada;
        // Sorts by day, then by invoice uid, then copy before invoice. A copy with uid 900 of
        // invoice 15 has (day, 15, 0) and its invoice (day, 15, 1). recorrer relies on the copy
        // coming first to pass its order number on.
        return std::make_tuple(d.dia, copia ? d.origen : uid, copia ? 0 : 1);
    };
    std::sort(orden_.begin(), orden_.end(), [&](std::uint32_t a, std::uint32_t b) { return clave(a) < clave(b); });
}

// ---------------------------------------------------------------------------
// Lines

void Historial::lineas_factura(std::uint32_t uid, std::vector<LineaInterna>& salida) const {
    // Rebuilds the lines of an invoice. No random state is kept between calls: the generator is
    // seeded from the uid, so derived documents and the invoice itself see the same lines as long
    // as the plan does not change.
    const Documento& d = docs_[uid];
    const Cliente& c = clientes_[d.cliente];
    // The changed base keeps these sequences apart from the building stages, whose small stream
    // numbers are also valid uids. Returns and rebates use other bases for the same reason.
    Azar azar(mezclar(o_.semilla ^ 0xA5A5A5A5A5A5A5A5ull, uid));
    const Fecha fecha(d.dia);
    const int mes_idx = meses_desde_inicio(fecha);
    const int anio_idx = fecha.anio() - anio_inicio_;
    const std::size_t mes = fecha.mes() - 1;
    const std::uint32_t abandonado = abandonados_[d.cliente];
    const bool sin_abandonado = abandonado != std::numeric_limits<std::uint32_t>::max() && d.dia >= c.dia_abandono;

    salida.clear();
    std::array<std::uint32_t, LINEAS_MAXIMAS_DOCUMENTO> elegidos{};
    std::size_t n = 0;
    auto repetido = [&](std::uint32_t p) {
        return std::find(elegidos.begin(), elegidos.begin() + static_cast<std::ptrdiff_t>(n), p) !=
               elegidos.begin() + static_cast<std::ptrdiff_t>(n);
    };
    // Forced products are tested with repetido alone, because they must be placed even if the
    // client has abandoned them; otherwise a product could be missing from the history. The free
    // picks below use usado.
    auto usado = [&](std::uint32_t p) { return repetido(p) || (sin_abandonado && p == abandonado); };
    // Products placed here so that every product appears somewhere come first.
    for (std::uint32_t k = forzados_inicio_[uid]; k < forzados_inicio_[uid + 1] && n < d.lineas; ++k)
        if (!repetido(forzados_[k])) elegidos[n++] = forzados_[k];
    bool primera = true;
    while (n < d.lineas) {
        std::uint32_t p = 0;
        bool hallado = false;
        for (int intento = 0; intento < 12 && !hallado; ++intento) {
            if (!c.mostrador && c.canasta_tamano > 0 && primera && azar.por_diezmil(9000)) {
                p = canastas_[c.canasta_inicio];  // the staple product
            } else if (!c.mostrador && c.canasta_tamano > 0 && azar.por_diezmil(8500)) {
                // Usual products, the first ones more often.
                std::int64_t total = 0;
                // The weights are 1000 / (k + 2): 500, 333, 250 and so on. In a basket of three
                // the total is 1083, and r = 700 leaves 200 after the first, below 333, so the
                // second product is taken.
                for (std::uint32_t k = 0; k < c.canasta_tamano; ++k) total += 1000 / (k + 2);
                auto r = static_cast<std::int64_t>(azar.menor_que(static_cast<std::uint64_t>(total)));
                std::uint32_t k = 0;
                while (r >= 1000 / (k + 2)) r -= 1000 / (k + 2), ++k;
                p = canastas_[c.canasta_inicio + k];
            } else {
                p = producto_popular(azar);
            }
            primera = false;
            hallado = !usado(p);
        }
        if (!hallado) {
            p = static_cast<std::uint32_t>(azar.menor_que(productos_.size()));
            while (usado(p)) p = (p + 1) % static_cast<std::uint32_t>(productos_.size());
        }
        elegidos[n++] = p;
    }

    for (std::size_t k = 0; k < n; ++k) {
        const Producto& prod = productos_[elegidos[k]];
        const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(prod.categoria)];
        LineaInterna l;
        l.producto = elegidos[k];
        if (c.mostrador) {
            l.cantidad = azar.entre(1, 3);
        } else {
            // Quantity in thousandths of a unit. 8 pieces give 8000; times 1.059 for client size,
            // 8472; times 1.150 for the season, 9742; times 1.050 for month 10, 10229. With a
            // random factor of 1.000 the result is 10 units, or 11 in 22.9% of cases.
            std::int64_t v = static_cast<std::int64_t>(prod.factor_cantidad) * 1000;
            v = v * c.escala_pm / 1000;
            v = v * ESTACIONES[static_cast<std::size_t>(cat.estacion)][mes] / 1000;
            v = v * (1000 + 5 * mes_idx) / 1000;
            if (d.dia >= c.dia_caida) v = v * c.factor_caida_pm / 1000;
            v = v * azar.entre(600, 1400) / 1000;
            l.cantidad = std::max<std::int64_t>(1, v / 1000 + (azar.entre(0, 999) < v % 1000 ? 1 : 0));
        }
        // The raise goes by calendar year, without compounding: at 5% a year, 5000 cents in the
        // third year are 5000 * 11000 / 10000 = 5500. The client's list then applies, and 10400
        // gives 5720.
        const std::int64_t lista =
            escalar(prod.precio_base, 10000 + static_cast<std::int64_t>(cat.alza_precio_pb) * anio_idx, 10000);
        l.precio = escalar(lista, c.lista_pb, 10000);
        int descuento = c.mostrador ? 0 : c.descuento_pb + static_cast<int>(azar.entre(0, 200));
        if (d.dia >= c.dia_margen) descuento += c.extra_margen_pb;
        // Ordinary discounts stop at 90%, so exactly 10000 marks free goods, which lineas_de tests
        // for.
        descuento = std::min(descuento, 9000);
        // Never the first line, so an invoice has at least one charged line.
        if (k > 0 && !c.mostrador && azar.por_diezmil(150)) descuento = 10000;  // goods given at no charge
        l.descuento_pb = descuento;
        l.bruta = l.cantidad * l.precio;
        l.descuento = escalar(l.bruta, descuento, 10000);
        l.costo = costo_en(prod, mes_idx);
        completar_importes(l, prod);
        salida.push_back(l);
    }
}

// Fills salida with the lines of any document. auxiliar is working space for the original invoice
// and must be a different vector; recorrer passes the same two each time, so their memory is
// reused.
void Historial::lineas_de(std::uint32_t uid, std::vector<LineaInterna>& salida,
                          std::vector<LineaInterna>& auxiliar) const {
    const Documento& d = docs_[uid];
    switch (d.clase) {
        case Clase::factura: lineas_factura(uid, salida); return;
        case Clase::cancelada: lineas_factura(d.origen, salida); return;
        case Clase::nota_credito:
        case Clase::devolucion: {
            lineas_factura(d.origen, auxiliar);
            Azar azar(mezclar(o_.semilla ^ 0x5A5A5A5A5A5A5A5Aull, uid));
            salida.clear();
            // Returned goods: lines of the invoice, preferring charged ones.
            std::vector<std::size_t> indices(auxiliar.size());
            std::iota(indices.begin(), indices.end(), std::size_t{0});
            for (std::size_t i = indices.size(); i > 1; --i) std::swap(indices[i - 1], indices[azar.menor_que(i)]);
            // Charged lines move to the front with their shuffled order kept, so goods given free
            // are returned only when a two-line return finds fewer than two charged lines.
            std::stable_partition(indices.begin(), indices.end(),
                                  [&](std::size_t i) { return auxiliar[i].descuento_pb < 10000; });
            for (std::size_t k = 0; k < d.lineas && k < indices.size(); ++k) {
                const LineaInterna& o = auxiliar[indices[k]];
                LineaInterna l = o;
                // From one unit up to the whole line, negative. Price, discount rate and unit cost
                // stay those of the invoice line, so a complete return cancels its amounts to the
                // cent.
                l.cantidad = -azar.entre(1, std::max<std::int64_t>(1, o.cantidad));
                l.bruta = l.cantidad * l.precio;
                l.descuento = escalar(l.bruta, o.descuento_pb, 10000);
                completar_importes(l, productos_[l.producto]);
                salida.push_back(l);
            }
            return;
        }
        case Clase::bonificacion: {
            lineas_factura(d.origen, auxiliar);
            Azar azar(mezclar(o_.semilla ^ 0x3C3C3C3C3C3C3C3Cull, uid));
            salida.clear();
            std::int64_t neta_origen = 0;
            for (const auto& o : auxiliar) neta_origen += o.neta;
            const Cliente& c = clientes_[d.cliente];
            const bool erosion = c.erosion && d.dia > fin_ - 90;
            // Share of the invoice's net total: 6% to 22% for an eroding client in the last 90
            // days, otherwise 3% to 10%.
            const std::int64_t pb = erosion ? azar.entre(600, 2200) : azar.entre(300, 1000);
            // The credit hangs on one line of the invoice, whose product gives the SKU and the tax
            // rate for the whole amount. auxiliar is not empty, because an invoice keeps at least
            // one line.
            const LineaInterna& o = auxiliar[azar.menor_que(auxiliar.size())];
            const Producto& prod = productos_[o.producto];
            LineaInterna l;
            l.producto = o.producto;
            // Money without goods: no quantity, and a false tiene_precio makes the writers leave
            // the unit price blank.
            l.cantidad = 0;
            l.tiene_precio = false;
            l.descuento_pb = 0;
            // At least 1.00 is credited. A net of 125,050 cents at 500 basis points is 6252.5,
            // rounded to 6253 and stored as -6253.
            l.neta = -std::max<std::int64_t>(100, escalar(neta_origen, pb, 10000));
            l.bruta = l.neta;
            l.descuento = 0;
            l.costo = costo_en(prod, meses_desde_inicio(Fecha(d.dia)));
            const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(prod.categoria)];
            l.impuestos = escalar(l.neta, cat.iva_pb, 10000);
            l.total = l.neta + l.impuestos;
            salida.push_back(l);
            return;
        }
    }
}

// Rebuilds the documents in the order of orden_ and hands their lines over one at a time, so the
// lines of the whole history are never in memory together. The same LineaGenerada is overwritten
// for each line, so a receiver that needs data later must copy it during the call.
void Historial::recorrer(const std::function<void(const LineaGenerada&)>& recibir) const {
    std::vector<LineaInterna> lineas, auxiliar;
    lineas.reserve(LINEAS_MAXIMAS_DOCUMENTO);
    auxiliar.reserve(LINEAS_MAXIMAS_DOCUMENTO);
    // Numbers are given in output order and removed documents take none, so each series rises with
    // the date and has no gaps. Cancelled and valid invoices share the FA series.
    std::int64_t folio_factura = 0, folio_nc = 0, folio_dv = 0, folio_bn = 0, folio_pedido = 0;
    std::unordered_map<std::uint32_t, std::int64_t> pedido_de_cancelada;  // invoice uid -> order number
    std::string documento, pedido;
    LineaGenerada g;
    std::int64_t numero = 0;

    for (const std::uint32_t uid : orden_) {
        const Documento& d = docs_[uid];
        if (d.lineas == 0) continue;
        const Cliente& c = clientes_[d.cliente];
        lineas_de(uid, lineas, auxiliar);

        pedido.clear();
        switch (d.clase) {
            case Clase::factura:
            case Clase::cancelada: {
                documento = "FA-" + con_ceros(++folio_factura, 6);
                if (!c.mostrador) {
                    std::int64_t numero_pedido = 0;
                    if (d.clase == Clase::cancelada) {
                        numero_pedido = ++folio_pedido;
                        // The copy is written first, as orden_ guarantees, and leaves its order
                        // number for the invoice: FA-000120 cancelled with PED-0000100 is followed
                        // by FA-000121 with the same PED-0000100.
                        pedido_de_cancelada[d.origen] = numero_pedido;
                    } else if (auto it = pedido_de_cancelada.find(uid); it != pedido_de_cancelada.end()) {
                        numero_pedido = it->second;  // re-issued invoice of the same order
                        pedido_de_cancelada.erase(it);
                    } else {
                        numero_pedido = ++folio_pedido;
                    }
                    pedido = "PED-" + con_ceros(numero_pedido, 7);
                }
                g.tipo_documento = TIPO_FACTURA;
                g.estado_documento = d.clase == Clase::cancelada ? ESTADO_CANCELADA : ESTADO_VIGENTE;
                break;
            }
            case Clase::nota_credito:
                documento = "NC-" + con_ceros(++folio_nc, 6);
                g.tipo_documento = TIPO_NOTA_CREDITO;
                g.estado_documento = ESTADO_VIGENTE;
                break;
            case Clase::devolucion:
                documento = "DV-" + con_ceros(++folio_dv, 6);
                g.tipo_documento = TIPO_DEVOLUCION;
                g.estado_documento = ESTADO_VIGENTE;
                break;
            case Clase::bonificacion:
                documento = "BN-" + con_ceros(++folio_bn, 6);
                g.tipo_documento = TIPO_BONIFICACION;
                g.estado_documento = ESTADO_VIGENTE;
                break;
        }
        const Segmento& seg = SEGMENTOS[static_cast<std::size_t>(c.segmento)];
        const Zona& zona = ZONAS[static_cast<std::size_t>(c.zona)];
        g.fecha = Fecha(d.dia);
        g.documento = documento;
        g.pedido = pedido;
        g.id_cliente = c.id;
        g.nombre_cliente = c.nombre;
        g.vendedor = vendedores_[static_cast<std::size_t>(c.vendedor)].nombre;
        g.canal = CANALES[static_cast<std::size_t>(c.canal)];
        g.segmento = seg.nombre;
        g.zona = zona.nombre;
        g.ciudad = zona.ciudades[static_cast<std::size_t>(c.ciudad)];
        int partida = 0;
        for (const auto& l : lineas) {
            const Producto& p = productos_[l.producto];
            const Categoria& cat = CATEGORIAS[static_cast<std::size_t>(p.categoria)];
            // Counts lines over the whole history from 1; escribir_xlsx uses it as the sheet row,
            // under the header in row 0. partida starts again in each document.
            g.numero = ++numero;
            g.partida = ++partida;
            g.sku = p.sku;
            g.descripcion = p.nombre;
            g.categoria = cat.nombre;
            g.familia = cat.familias[static_cast<std::size_t>(p.familia)];
            g.marca = MARCAS[static_cast<std::size_t>(p.marca)];
            g.unidad = p.unidad;
            g.cantidad = l.cantidad;
            g.tiene_precio = l.tiene_precio;
            g.precio_unitario_centavos = l.tiene_precio ? l.precio : 0;
            g.venta_bruta_centavos = l.bruta;
            g.descuento_centavos = l.descuento;
            g.venta_neta_centavos = l.neta;
            g.impuestos_centavos = l.impuestos;
            g.total_centavos = l.total;
            g.costo_unitario_centavos = l.costo;
            recibir(g);
        }
    }
}

// ---------------------------------------------------------------------------
// Writers

void agregar_entero(std::string& b, std::int64_t v) {
    char tmp[24];
    int n = std::snprintf(tmp, sizeof tmp, "%lld", static_cast<long long>(v));
    b.append(tmp, static_cast<std::size_t>(n));
}

void agregar_centavos(std::string& b, std::int64_t c) {
    // The sign is written first because the integer part can lose it: -5 / 100 is 0. So -5 gives
    // -0.05 and -1205 gives -12.05.
    if (c < 0) {
        b.push_back('-');
        c = -c;
    }
    agregar_entero(b, c / 100);
    b.push_back('.');
    b.push_back(static_cast<char>('0' + (c % 100) / 10));
    b.push_back(static_cast<char>('0' + c % 10));
}

void agregar_fecha(std::string& b, Fecha f) {
    const unsigned dia = f.dia(), mes = f.mes();
    const int anio = f.anio();
    b.push_back(static_cast<char>('0' + dia / 10));
    b.push_back(static_cast<char>('0' + dia % 10));
    b.push_back('/');
    b.push_back(static_cast<char>('0' + mes / 10));
    b.push_back(static_cast<char>('0' + mes % 10));
    b.push_back('/');
    agregar_entero(b, anio);
}

// Quotes a field holding a comma, a quote or a line break, and doubles inner quotes, as CSV
// readers expect: TIENDA "EL SOL" becomes "TIENDA ""EL SOL""".
void agregar_campo(std::string& b, std::string_view texto) {
    if (texto.find_first_of(",\"\r\n") == std::string_view::npos) {
        b.append(texto);
        return;
    }
    b.push_back('"');
    for (const char ch : texto) {
        if (ch == '"') b.push_back('"');
        b.push_back(ch);
    }
    b.push_back('"');
}

// UTF-8 whatever the platform's own path encoding. u8string returns char8_t text in C++20, hence
// the copy into a std::string.
std::string ruta_texto(const std::filesystem::path& ruta) {
    const auto u8 = ruta.u8string();
    return std::string(u8.begin(), u8.end());
}

}  // namespace

// ---------------------------------------------------------------------------
// Public interface

OpcionesGenerador resolver_opciones(const OpcionesGenerador& opciones) {
    // Zero in a count means the preset's value. Resolving twice changes nothing, as filled counts
    // are no longer zero; escribir_xlsx relies on this when it passes resolved options to
    // Historial.
    OpcionesGenerador o = opciones;
    int lineas, clientes, productos, vendedores, meses;
    if (o.tamano == "S") {
        lineas = 50'000, clientes = 300, productos = 500, vendedores = 8, meses = 24;
    } else if (o.tamano == "L") {
        lineas = 1'000'000, clientes = 5'000, productos = 5'000, vendedores = 40, meses = 48;
    } else if (o.tamano == "DEMO") {
        lineas = 6'000, clientes = 150, productos = 300, vendedores = 4, meses = 24;
    } else {
        throw ErrorValor("Tamaño desconocido: \"" + o.tamano + "\". Usa S, L o DEMO.");
    }
    auto tomar = [](int& campo, int preset, const char* nombre) {
        if (campo < 0) throw ErrorValor(std::string("El número de ") + nombre + " no puede ser negativo.");
        if (campo == 0) campo = preset;
    };
    tomar(o.lineas, lineas, "líneas");
    tomar(o.clientes, clientes, "clientes");
    tomar(o.productos, productos, "productos");
    tomar(o.vendedores, vendedores, "vendedores");
    tomar(o.meses, meses, "meses");
    // The checks run on the filled values, so a mix of own numbers and preset can fail: size S
    // with 20,000 clients keeps 50,000 lines and needs 100,000.
    if (o.meses < 6 || o.meses > 120) throw ErrorValor("El historial debe cubrir entre 6 y 120 meses.");
    if (o.vendedores > o.clientes) throw ErrorValor("Hay más vendedores que clientes.");
    if (static_cast<std::int64_t>(o.lineas) < 5 * static_cast<std::int64_t>(o.clientes))
        throw ErrorValor("El historial necesita al menos 5 líneas por cliente.");
    if (static_cast<std::int64_t>(o.lineas) < 2 * static_cast<std::int64_t>(o.productos))
        throw ErrorValor("El historial necesita al menos 2 líneas por producto.");
    if (o.lineas > 20'000'000) throw ErrorValor("El historial admite como máximo 20,000,000 líneas.");
    const auto ymd = o.fecha_fin.ymd();
    if (!ymd.ok() || o.fecha_fin.anio() < 1990 || o.fecha_fin.anio() > 2100)
        throw ErrorValor("La fecha final debe caer entre los años 1990 y 2100.");
    return o;
}

// The whole plan is built before the first line is delivered, so errors in the options or the plan
// appear before recibir is called.
void generar(const OpcionesGenerador& opciones, const std::function<void(const LineaGenerada&)>& recibir) {
    const Historial historial(opciones);
    historial.recorrer(recibir);
}

void escribir_csv(const OpcionesGenerador& opciones, const std::filesystem::path& ruta) {
    // Built before the file is opened: options that are refused leave an existing file untouched.
    const Historial historial(opciones);
    // Binary mode keeps the CR LF line ends as written; in text mode Windows would add a second
    // CR.
    std::ofstream salida(ruta, std::ios::binary | std::ios::trunc);
    if (!salida) throw ErrorSistema("No se pudo crear el archivo: " + ruta_texto(ruta));
    constexpr std::size_t BLOQUE = 1 << 20;
    std::string b;
    b.reserve(BLOQUE + 4096);
    if (historial.opciones().bom_utf8) b.append("\xEF\xBB\xBF");
    for (std::size_t i = 0; i < COLUMNAS_HISTORIAL.size(); ++i) {
        if (i) b.push_back(',');
        agregar_campo(b, COLUMNAS_HISTORIAL[i]);
    }
    b.append("\r\n");
    auto volcar = [&] {
        salida.write(b.data(), static_cast<std::streamsize>(b.size()));
        b.clear();
        if (!salida) throw ErrorSistema("No se pudo escribir el archivo: " + ruta_texto(ruta));
    };
    try {
        historial.recorrer([&](const LineaGenerada& l) {
            agregar_fecha(b, l.fecha);
            b.push_back(',');
            agregar_campo(b, l.documento);
            b.push_back(',');
            agregar_entero(b, l.partida);
            b.push_back(',');
            agregar_campo(b, l.pedido);
            // The header is written from COLUMNAS_HISTORIAL by position, so this list and the
            // fields around it must keep that order; escribir_xlsx repeats it.
            for (const std::string_view t :
                 {l.tipo_documento, l.estado_documento, l.id_cliente, l.nombre_cliente, l.vendedor, l.canal, l.segmento,
                  l.zona, l.ciudad, l.sku, l.descripcion, l.categoria, l.familia, l.marca, l.unidad}) {
                b.push_back(',');
                agregar_campo(b, t);
            }
            b.push_back(',');
            agregar_entero(b, l.cantidad);
            b.push_back(',');
            // Without a price nothing goes between the commas: an empty field, not 0.00.
            if (l.tiene_precio) agregar_centavos(b, l.precio_unitario_centavos);
            for (const std::int64_t v : {l.venta_bruta_centavos, l.descuento_centavos, l.venta_neta_centavos,
                                         l.impuestos_centavos, l.total_centavos, l.costo_unitario_centavos}) {
                b.push_back(',');
                agregar_centavos(b, v);
            }
            b.append("\r\n");
            if (b.size() >= BLOQUE) volcar();
        });
        volcar();
        // Closing writes out what the stream still holds, so the state is tested again afterwards;
        // a failure here would otherwise go unnoticed.
        salida.close();
        if (!salida) throw ErrorSistema("No se pudo escribir el archivo: " + ruta_texto(ruta));
    } catch (...) {
        // The file is closed first because Windows does not normally delete an open one. The
        // error_code form of remove reports failure without throwing, so the original exception is
        // the one passed on.
        salida.close();
        std::error_code ec;
        std::filesystem::remove(ruta, ec);
        throw;
    }
}

void escribir_xlsx(const OpcionesGenerador& opciones, const std::filesystem::path& ruta) {
    constexpr std::int64_t FILAS_MAXIMAS = 1'048'576;
    const OpcionesGenerador o = resolver_opciones(opciones);
    if (o.lineas + 1 > FILAS_MAXIMAS)
        throw ErrorValor("Una hoja xlsx admite como máximo 1,048,575 líneas; usa csv o un historial menor.");
    const std::string nombre = ruta_texto(ruta);
    {
        // Fail before generating anything when the file cannot be created.
        std::ofstream prueba(ruta, std::ios::binary | std::ios::trunc);
        if (!prueba) throw ErrorSistema("No se pudo crear el archivo: " + nombre);
    }
    const Historial historial(o);

    lxw_workbook_options opciones_libro{};
    // In this mode libxlsxwriter flushes a row when a later one starts, so rows must arrive in
    // order and cannot be revisited; recorrer delivers them so. A negative option decides by size:
    // on above 200,000 lines.
    opciones_libro.constant_memory =
        o.memoria_constante > 0 || (o.memoria_constante < 0 && o.lineas > 200'000) ? LXW_TRUE : LXW_FALSE;
    lxw_workbook* libro = workbook_new_opt(nombre.c_str(), &opciones_libro);
    if (libro == nullptr) throw ErrorSistema("No se pudo crear el archivo: " + nombre);

    // A fixed creation date keeps the bytes the same for the same options.
    lxw_doc_properties propiedades{};
    propiedades.title = const_cast<char*>("Historial de ventas");
    // Midnight UTC after the last day of the history, in seconds: an end of 2024-12-31 gives
    // 2025-01-01.
    propiedades.created = static_cast<time_t>(static_cast<std::int64_t>(o.fecha_fin.dias + 1) * 86400);
    workbook_set_properties(libro, &propiedades);

    lxw_worksheet* hoja = workbook_add_worksheet(libro, "Ventas");
    lxw_format* f_encabezado = workbook_add_format(libro);
    format_set_bold(f_encabezado);
    lxw_format* f_fecha = workbook_add_format(libro);
    format_set_num_format(f_fecha, "dd/mm/yyyy");
    lxw_format* f_dinero = workbook_add_format(libro);
    format_set_num_format(f_dinero, "#,##0.00");

    worksheet_set_column(hoja, 0, 0, 11, f_fecha);
    worksheet_set_column(hoja, 1, 6, 14, nullptr);
    worksheet_set_column(hoja, 7, 7, 38, nullptr);
    worksheet_set_column(hoja, 8, 13, 18, nullptr);
    worksheet_set_column(hoja, 14, 14, 44, nullptr);
    worksheet_set_column(hoja, 15, 19, 16, nullptr);
    worksheet_set_column(hoja, 20, 26, 14, f_dinero);
    worksheet_freeze_panes(hoja, 1, 0);

    lxw_error error = LXW_NO_ERROR;
    // The library reports errors by return value. The first is kept and the walk goes on; it
    // becomes an exception after the workbook is closed.
    auto anotar = [&](lxw_error e) {
        if (e != LXW_NO_ERROR && error == LXW_NO_ERROR) error = e;
    };
    std::string texto;
    auto cadena = [&](lxw_row_t fila, lxw_col_t col, std::string_view t, lxw_format* formato = nullptr) {
        if (t.empty()) return;  // a missing value stays a blank cell
        texto.assign(t);
        anotar(worksheet_write_string(hoja, fila, col, texto.c_str(), formato));
    };
    for (std::size_t i = 0; i < COLUMNAS_HISTORIAL.size(); ++i)
        cadena(0, static_cast<lxw_col_t>(i), COLUMNAS_HISTORIAL[i], f_encabezado);

    try {
        historial.recorrer([&](const LineaGenerada& l) {
            const auto fila = static_cast<lxw_row_t>(l.numero);
            // In Excel's day count 1970-01-01 is 25569. 2024-12-31 is day 20088 here, so the cell
            // holds 45657, shown as a date by the format.
            anotar(worksheet_write_number(hoja, fila, 0, static_cast<double>(l.fecha.dias) + 25569.0, f_fecha));
            cadena(fila, 1, l.documento);
            anotar(worksheet_write_number(hoja, fila, 2, l.partida, nullptr));
            cadena(fila, 3, l.pedido);
            lxw_col_t col = 4;
            for (const std::string_view t :
                 {l.tipo_documento, l.estado_documento, l.id_cliente, l.nombre_cliente, l.vendedor, l.canal, l.segmento,
                  l.zona, l.ciudad, l.sku, l.descripcion, l.categoria, l.familia, l.marca, l.unidad})
                cadena(fila, col++, t);
            anotar(worksheet_write_number(hoja, fila, 19, static_cast<double>(l.cantidad), nullptr));
            if (l.tiene_precio) anotar(worksheet_write_number(hoja, fila, 20, l.precio_unitario(), f_dinero));
            col = 21;
            for (const double v :
                 {l.venta_bruta(), l.descuento(), l.venta_neta(), l.impuestos(), l.total(), l.costo_unitario()})
                anotar(worksheet_write_number(hoja, fila, col++, v, f_dinero));
        });
    } catch (...) {
        // workbook_close also frees the workbook, so it is called even though the file is then
        // removed; its result no longer matters.
        workbook_close(libro);
        std::error_code ec;
        std::filesystem::remove(ruta, ec);
        throw;
    }
    // Closing is when the file is put together and the workbook freed, so disk errors can show up
    // here, and libro, hoja and the formats are invalid afterwards.
    anotar(workbook_close(libro));
    if (error != LXW_NO_ERROR) {
        std::error_code ec;
        std::filesystem::remove(ruta, ec);
        throw ErrorSistema("No se pudo escribir el archivo xlsx " + nombre + ": " + lxw_strerror(error));
    }
}

}  // namespace tools::generador
