// A month confirmed in PRONÓSTICO while its sales stop short, then loaded
// further: the later sales withdraw the confirmation, and it then closes and
// judges nothing on any reader of the month, each of which says it was
// withdrawn and where to confirm it again; confirmed again, the month is
// closed and judged once more, and loaded whole it is closed by its sales.
// The verdicts kept to save a snapshot (in the process and in the file beside
// the store) never answer what a fresh reading would not: the store changed
// by another program, an older copy put back, the file beside it damaged.
// A goal is judged, met or short, only in a month whose sales are whole, and
// a month with no sale loaded shows no sale or progress. Through the real
// import, the real confirmation and every reader of the month (the console's
// in a process of its own), with the program's clock set: one table of
// readers, on current data and on a past export.
#include <SQLiteCpp/Backup.h>
#include <SQLiteCpp/Database.h>
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/consola/consola_proceso.hpp"
#include "core/almacen/database.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/forecast/estado.hpp"
#include "core/forecast/vigencia.hpp"
#include "core/plataforma/fechas.hpp"
#include "core/plataforma/rutas.hpp"
#include "core/servicios/equipo/equipo_consulta.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo/equipo_gerencial.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"
#include "core/servicios/pronostico/confirmacion_mes.hpp"
#include "core/servicios/pronostico/pronostico_decision.hpp"
#include "core/servicios/reglas/calendario_datos.hpp"
#include "core/servicios/resultados/cierre_orientativo.hpp"
#include "core/servicios/resultados/resultados_panorama.hpp"
#include "core/servicios/resultados/resultados_principal.hpp"
#include "core/servicios/resumen/resumen.hpp"
#include "soporte/reloj.hpp"

namespace {

namespace cd = core::servicios::calendario_datos;
namespace cm = core::servicios::confirmacion_mes;
namespace obj = core::servicios::objetivos_ritmo_v1;
namespace pf = core::plataforma;
namespace fs = std::filesystem;
using pf::Fecha;

// The withdrawal of November's confirmation, as PRONÓSTICO and the other
// screens say it.
std::string retirada_pronostico(const std::string& anio) {
    return "Se retiró la confirmación de Noviembre " + anio +
           ": después de confirmarla cambiaron sus ventas o las de meses anteriores. Confírmalo de nuevo cuando sus "
           "ventas estén completas.";
}
std::string retirada(const std::string& anio) {
    return "Se retiró la confirmación de Noviembre " + anio +
           ": sus ventas cambiaron después de confirmarla. Confírmalo de nuevo en PRONÓSTICO cuando sus ventas estén "
           "completas.";
}

// Every weekday from `desde` to `hasta`: a sale of 1000 by ANA to C1 and one
// of 1000 by BETO to C2.
void cargar(const std::string& nombre, Fecha desde, Fecha hasta, int& documento) {
    std::vector<std::string> lineas;
    for (Fecha d = desde; d <= hasta; d = d + 1) {
        if (pf::dia_semana_iso(d) > 5) continue;
        for (const char* l : {",C1,Cliente C1,ANA,A1,Café,2,1000,1160", ",C2,Cliente C2,BETO,B1,Té,2,1000,1160"})
            lineas.push_back(pf::texto_iso(d) + ",F-" + std::to_string(++documento) + ",Factura,Vigente" + l);
    }
    ASSERT_GT(pruebas::importacion::importar(pruebas::importacion::archivo(nombre, lineas)).carga_id, 0);
}

void confirmar(const std::string& mes) {
    const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "confirm", mes);
    ASSERT_TRUE(std::holds_alternative<core::forecast::CierreConfirmado>(r));
}

// A goal's verdict as its readers draw it.
std::string veredicto(const obj::Cumplimiento& c) {
    return c.por_debajo() ? "por debajo" : c.cumplida() ? "cumplida" : "sin veredicto";
}
std::string fase(const cd::EstadoMes& e) {
    switch (e.fase) {
        case cd::FaseMes::sin_empezar: return "sin empezar";
        case cd::FaseMes::en_curso: return "en curso";
        case cd::FaseMes::terminado_en_parte: return "terminado";
        case cd::FaseMes::cerrado: return e.completo ? "cerrado" : "confirmado";
    }
    return "?";
}
// " · retirada" where a text says the confirmation of November of `anio`
// was withdrawn and where to confirm it again.
std::string dice_retirada(const std::string& texto, const std::string& anio) {
    return texto.find(retirada(anio)) != std::string::npos ? " · retirada" : "";
}
// DIRECCIÓN's reading: the month's state, each seller's goal state, the
// shortfall alert, the withdrawal.
std::string direccion(const core::servicios::equipo_direccion_v2::AnalisisDireccion& d, const std::string& anio) {
    std::string r = fase(d.equipo.mes);
    for (const auto& f : d.metas) r += " · " + f.vendedor + " " + f.estado;
    for (const auto& a : d.alertas)
        if (a.tipo == "META NO ALCANZADA") r += " · alerta " + std::to_string(a.cantidad);
    return r + dice_retirada(obj::texto_cumplimiento(d.equipo, obj::Brecha::direccion), anio);
}
// The same read off the console's `equipo direccion`, which names no phase:
// its sellers' lines end with their goal state.
std::string direccion_consola(const std::string& salida, const std::string& anio) {
    std::string r, alerta;
    for (std::size_t i = 0; i < salida.size();) {
        const std::size_t fin = std::min(salida.find('\n', i), salida.size());
        const std::string linea = salida.substr(i, fin - i);
        i = fin + 1;
        for (const char* quien : {"ANA", "BETO"})
            if (linea.rfind(std::string("  ") + quien + " | ", 0) == 0)
                r += std::string(" · ") + quien + " " + linea.substr(linea.rfind(" | ") + 3);
        if (const std::string a = "ALERTA META NO ALCANZADA ("; linea.rfind(a, 0) == 0)
            alerta = " · alerta " + linea.substr(a.size(), linea.find(')') - a.size());
    }
    return (r.empty() ? salida : r.substr(3)) + alerta + dice_retirada(salida, anio);
}
std::string sin_fase(const std::string& lectura) { return lectura.substr(lectura.find(" · ") + 3); }

struct Lector {
    const char* nombre;
    std::function<std::string()> leer;
    // Confirmed to the 9th, withdrawn by the load to the 16th, confirmed
    // again, loaded whole.
    std::array<std::string, 4> lee;
};
constexpr std::size_t RETIRADO = 1, CONFIRMADO = 2;

// Every reader of November's state. On current data (2026) and on a past
// export (the same days of 2020), loaded and read in December 2026.
// Withdrawn, November reads as its sales alone read it: over and loaded in
// part on current data, the running month of its cut on a past export;
// loaded whole, closed by its sales. ANA's goal is met only by the whole
// month (21 weekdays of 1000), BETO's by its first 9 weekdays, the team's by
// the whole month: a goal its sales passed in a month loaded in part is no
// more judged than one they did not.
std::vector<Lector> lectores(bool al_dia) {
    const std::string A = al_dia ? "2026" : "2020", MES = A + "-11";
    const std::string retirado = al_dia ? "terminado" : "en curso";
    const auto db = core::database::DB_PATH();
    const auto mes_confirmado = [](const std::optional<std::string>& mes,
                                   const std::optional<core::forecast::ConfirmacionRetirada>& r) {
        return mes.value_or("—") + (r ? " · retirada " + r->mes : "");
    };
    const std::array<std::string, 4> direccion_lee{
        "confirmado · ANA POR DEBAJO · BETO POR DEBAJO · alerta 2",
        retirado +
            (al_dia ? " · ANA MES TERMINADO / DATOS PARCIALES · BETO MES TERMINADO / DATOS PARCIALES"
                    : " · ANA EN CURSO / DATOS PARCIALES · BETO EN CURSO / DATOS PARCIALES") +
            " · retirada",
        "confirmado · ANA POR DEBAJO · BETO CUMPLIDA · alerta 1", "cerrado · ANA CUMPLIDA · BETO CUMPLIDA"};
    return {
        {"calendario",
         [=] {
             const auto c = cd::leer_calendario(1);
             return mes_confirmado(c.mes_confirmado, c.confirmacion_retirada);
         },
         {MES, "— · retirada " + MES, MES, "— · retirada " + MES}},
        {"pronostico estado",
         [=] {
             const auto r = cm::ejecutar_operacion(pf::carpeta_aplicacion(), 1, "state");
             const auto& e = std::get<core::forecast::EstadoPronostico>(r);
             return mes_confirmado(e.cierre ? std::optional(e.cierre->month) : std::nullopt, e.confirmacion_retirada);
         },
         {MES, "— · retirada " + MES, MES, "— · retirada " + MES}},
        // Loaded whole, November closes by its sales; the forecast still
        // needs it confirmed again.
        {"PRONÓSTICO tablero",
         [] {
             const auto m = core::servicios::pronostico_decision_v1::analizar_pronostico_decision(1);
             return m.target_label + " · " + m.mes_por_confirmar.value_or("—") +
                    (m.confirmacion_retirada ? " · " + *m.confirmacion_retirada : "");
         },
         {"Diciembre " + A + " · —", "Diciembre " + A + " · Noviembre " + A + " · " + retirada_pronostico(A),
          "Diciembre " + A + " · —", "Diciembre " + A + " · Noviembre " + A + " · " + retirada_pronostico(A)}},
        {"OBJETIVOS",
         [=] {
             const auto c = obj::consultar(db, 1, MES, std::string("ANA"));
             return fase(c.foco.ritmo.mes) + " · " + veredicto(obj::cumplimiento(c.foco)) + " · corte " +
                    c.corte.value_or("—") + dice_retirada(c.foco.ritmo.motivo.value_or(""), A);
         },
         {"confirmado · por debajo · corte " + MES + "-09",
          retirado + " · sin veredicto · corte " + MES + "-16 · retirada",
          "confirmado · por debajo · corte " + MES + "-16", "cerrado · cumplida · corte " + MES + "-30"}},
        {"cierre mensual",
         [=] {
             const auto r = core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, MES, "BETO");
             return fase(r.cumplimiento->mes) + " · " + veredicto(*r.cumplimiento) + " · corte " +
                    r.corte.value_or("—") + dice_retirada(obj::texto_cumplimiento(*r.cumplimiento), A);
         },
         {"confirmado · por debajo · corte " + MES + "-09",
          retirado + " · sin veredicto · corte " + MES + "-16 · retirada",
          "confirmado · cumplida · corte " + MES + "-16", "cerrado · cumplida · corte " + MES + "-30"}},
        {"DIRECCIÓN",
         [=] {
             core::servicios::equipo_gerencial::ModeloEquipo datos;
             datos.fin = obj::consultar(db, 1, MES).ultima;
             return direccion(core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, MES), A);
         },
         direccion_lee},
        // The window's DIRECCIÓN and MI EQUIPO read the record their worker reads.
        {"DIRECCIÓN ventana y MI EQUIPO",
         [=] {
             core::servicios::equipo_consulta::Consulta c;
             c.mes_objetivo = MES;
             return direccion(core::servicios::equipo_consulta::consultar_equipo(c).direccion, A);
         },
         direccion_lee},
        // A process of its own: no verdict of this one, only the file beside
        // the store or a fresh snapshot.
        {"DIRECCIÓN consola",
         [=] {
             return direccion_consola(pruebas::consola_proceso::consola({"equipo", "direccion"}).texto, A);
         },
         {sin_fase(direccion_lee[0]), sin_fase(direccion_lee[1]), sin_fase(direccion_lee[2]),
          sin_fase(direccion_lee[3])}},
        {"OPERACIÓN",
         [=] {
             const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal(
                 {.periodo_codigo = std::string("MES_CORTE")});
             return o.cobertura_periodo.estado + dice_retirada(o.cobertura_periodo.mensaje, A);
         },
         {"CONFIRMADA", "PARCIAL · retirada", "CONFIRMADA", "COMPLETA"}},
        {"PANORAMA",
         [=] {
             const auto p = core::servicios::resultados_panorama_v1::analizar_panorama({});
             return p.cobertura.estado + dice_retirada(p.cobertura.mensaje, A) + dice_retirada(p.titular[2], A);
         },
         {"CONFIRMADA", "PARCIAL · retirada · retirada", "CONFIRMADA", "COMPLETA"}},
        {"RESUMEN",
         [] {
             const auto r = core::servicios::resumen::leer_resumen(std::string("mes"));
             return r.escenario->mes.value_or("—") + " · " + fase(r.escenario->cumplimiento->mes) + " · " +
                    veredicto(*r.escenario->cumplimiento);
         },
         {MES + " · confirmado · por debajo", MES + " · " + retirado + " · sin veredicto",
          MES + " · confirmado · por debajo", MES + " · cerrado · cumplida"}},
    };
}

// The history to October, November to the 9th, and the sellers' goals; the
// clock then set on 2 December.
void historia(bool al_dia, const std::string& carpeta, int& documento) {
    const int y = al_dia ? 2026 : 2020;  // November 1st falls on a Sunday in both
    pruebas::nueva_carpeta_aplicacion(carpeta);
    pruebas::fijar_hoy(Fecha(2026, 11, 3), 9);
    cargar("historial.csv", Fecha(y, 4, 1), Fecha(y, 10, 31), documento);
    pruebas::fijar_hoy(Fecha(2026, 12, 2), 9);
    cargar("noviembre_1.csv", Fecha(y, 11, 1), Fecha(y, 11, 9), documento);
    const auto db = core::database::DB_PATH();
    obj::registrar(db, 1, std::to_string(y) + "-11", obj::VENDEDOR, std::string("ANA"), obj::VENTAS,
                   pf::Valor{15000.0});
    obj::registrar(db, 1, std::to_string(y) + "-11", obj::VENDEDOR, std::string("BETO"), obj::VENTAS,
                   pf::Valor{9000.0});
}

TEST(ConfirmacionRetirada, UnaConfirmacionRetiradaNoCierraNiJuzgaElMesEnNingunLector) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const int y = al_dia ? 2026 : 2020;
        int documento = 0;
        historia(al_dia, al_dia ? "retirada_al_dia" : "retirada_pasada", documento);
        const std::vector<Lector> lista = lectores(al_dia);
        // Each step: on its day at `hora` a load of November's days from
        // `desde` to `hasta`, or a confirmation; then every reader an hour later.
        const struct {
            const char* paso;
            Fecha dia;
            int hora;
            std::optional<Fecha> desde{}, hasta{};
        } pasos[] = {
            {"confirmado", Fecha(2026, 12, 2), 10},
            {"retirado", Fecha(2026, 12, 3), 9, Fecha(y, 11, 10), Fecha(y, 11, 16)},
            {"confirmado de nuevo", Fecha(2026, 12, 3), 11},
            {"cargado entero", Fecha(2026, 12, 4), 9, Fecha(y, 11, 17), Fecha(y, 11, 30)},
        };
        for (std::size_t i = 0; i < std::size(pasos); ++i) {
            const auto& p = pasos[i];
            SCOPED_TRACE(p.paso);
            pruebas::fijar_hoy(p.dia, p.hora);
            if (p.desde) cargar(std::string(p.paso) + ".csv", *p.desde, *p.hasta, documento);
            else confirmar(std::to_string(y) + "-11");
            pruebas::fijar_hoy(p.dia, p.hora + 1);
            for (const auto& l : lista) {
                SCOPED_TRACE(l.nombre);
                EXPECT_EQ(l.leer(), l.lee[i]);
            }
        }
    }
    pruebas::fijar_hoy(std::nullopt);
}

// What another program, a copy put back or a damaged file does, run on a
// store whose November, loaded to the 16th, stands confirmed and was read by
// every reader (the verdict is kept in this process and beside the store).
struct Cambio {
    const char* nombre;
    std::function<void()> hacer;
    bool retira;  // whether the month's sales (or the names they are read with) changed
    // The file beside the store is damaged again before each reader: the
    // reader before it wrote it whole.
    bool en_cada_lector = false;
};

fs::path memo() { return fs::path(core::database::DB_PATH().string() + ".vigencia"); }

// SQL run on the store as another program runs it: its own connection,
// nothing DORVA registers.
void ajeno(const std::string& sql) { pruebas::importacion::abrir().exec(sql); }

// The store's files, copied whole through SQLite (an older copy of the data
// folder): the store, its integrity record and, with `con_memo`, the file of
// kept verdicts.
void copiar_carpeta(const fs::path& desde, const fs::path& hasta, bool con_memo) {
    const auto db = [](const fs::path& c) { return (c / "orbel_comercial.db").string(); };
    {
        SQLite::Database origen(db(desde), SQLite::OPEN_READONLY);
        SQLite::Database destino(db(hasta), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE);
        SQLite::Backup(destino, origen).executeStep();
    }
    for (const char* sufijo : {".integridad", ".vigencia"}) {
        if (std::string(sufijo) == ".vigencia" && !con_memo) continue;
        const fs::path a = db(desde) + sufijo, b = db(hasta) + sufijo;
        if (fs::exists(a)) fs::copy_file(a, b, fs::copy_options::overwrite_existing);
    }
}

TEST(ConfirmacionRetirada, UnVeredictoGuardadoNoContestaLoQueUnaLecturaNuevaNoContestaria) {
    for (const bool al_dia : {true, false}) {
        SCOPED_TRACE(al_dia ? "al día" : "exportación pasada");
        const int y = al_dia ? 2026 : 2020;
        const std::string MES = std::to_string(y) + "-11";
        // A sale of ANA's on the 10th, and the row it is.
        const std::string venta =
            "(SELECT venta_id FROM ventas WHERE fecha = '" + std::to_string(y) + "-11-10' AND vendedor = 'ANA')";
        const auto copia_de_la_venta = [venta](const std::string& cambio) {
            return "CREATE TEMP TABLE copia AS SELECT * FROM ventas WHERE venta_id = " + venta + "; UPDATE copia SET " +
                   cambio + "; ";
        };
        const fs::path respaldo = pruebas::carpeta_prueba() / (al_dia ? "respaldo_al_dia" : "respaldo_pasado");
        const auto poner_respaldo = [respaldo, y](bool con_memo) {
            return [respaldo, con_memo, y] {
                ajeno("UPDATE ventas SET venta_neta = 900 WHERE venta_id = (SELECT MIN(venta_id) FROM ventas)");
                const std::vector<Lector> lista = lectores(y == 2026);
                for (const auto& l : lista) (void)l.leer();  // the changed store read: its verdict kept
                copiar_carpeta(respaldo, core::database::DB_PATH().parent_path(), con_memo);
            };
        };
        const auto danar = [](std::function<void(std::string&)> f) {
            return [f] {
                // The file as a reading of the month left it (PRONÓSTICO's own
                // state keeps none).
                if (!fs::exists(memo())) {
                    core::forecast::vigencia::olvidar();
                    (void)cd::leer_calendario(1);
                }
                std::string t = pruebas::leer_archivo(memo());
                ASSERT_FALSE(t.empty());
                f(t);
                fs::remove(memo());
                pruebas::escribir_archivo(memo(), t);
            };
        };
        const std::vector<Cambio> cambios{
            {"INSERT OR REPLACE ajeno de una venta del mes",
             [&] {
                 ajeno(copia_de_la_venta("venta_neta = 900") + "INSERT OR REPLACE INTO ventas SELECT * FROM copia");
             },
             true},
            {"UPDATE ajeno de una venta del mes",
             [&] { ajeno("UPDATE ventas SET cantidad = 3 WHERE venta_id = " + venta); }, true},
            {"DELETE ajeno de una venta del mes", [&] { ajeno("DELETE FROM ventas WHERE venta_id = " + venta); }, true},
            {"una línea insertada bajo el id más alto",
             [&] {
                 ajeno(copia_de_la_venta("venta_id = 0, ocurrencia_huella = ocurrencia_huella + 1") +
                       "INSERT INTO ventas SELECT * FROM copia");
             },
             true},
            {"un cliente renombrado",
             [] { ajeno("UPDATE clientes SET razon_social = 'Cliente Uno' WHERE id_cliente_origen = 'C1'"); }, true},
            {"un producto renombrado",
             [] { ajeno("UPDATE productos SET producto = 'Café molido' WHERE sku_origen = 'A1'"); }, true},
            {"un respaldo anterior repuesto con su archivo", poner_respaldo(true), false},
            {"un respaldo anterior repuesto junto al archivo actual", poner_respaldo(false), false},
            {"el archivo cortado dos bytes", danar([](std::string& t) { t.resize(t.size() - 2); }), false, true},
            {"el archivo vacío", danar([](std::string& t) { t.clear(); }), false, true},
            {"el archivo con basura", danar([](std::string& t) { t = std::string(t.size(), '\x07') + "\n1\n"; }), false,
             true},
            {"el archivo de solo lectura",
             [] { fs::permissions(memo(), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read); },
             false, true},
        };
        for (const Cambio& c : cambios) {
            SCOPED_TRACE(c.nombre);
            int documento = 0;
            historia(al_dia, al_dia ? "guardado_al_dia" : "guardado_pasado", documento);
            pruebas::fijar_hoy(Fecha(2026, 12, 3), 9);
            cargar("noviembre_2.csv", Fecha(y, 11, 10), Fecha(y, 11, 16), documento);
            confirmar(MES);
            pruebas::fijar_hoy(Fecha(2026, 12, 3), 10);
            const std::vector<Lector> lista = lectores(al_dia);
            for (const auto& l : lista) EXPECT_EQ(l.leer(), l.lee[CONFIRMADO]) << l.nombre << " antes del cambio";
            ASSERT_TRUE(fs::exists(memo()));
            fs::remove_all(respaldo);
            fs::create_directories(respaldo);
            copiar_carpeta(core::database::DB_PATH().parent_path(), respaldo, true);

            if (!c.en_cada_lector) c.hacer();
            for (const auto& l : lista) {
                SCOPED_TRACE(l.nombre);
                const std::string& lee = l.lee[c.retira ? RETIRADO : CONFIRMADO];
                // As this process reads it once the store changed, ...
                if (!c.en_cada_lector) EXPECT_EQ(l.leer(), lee) << "en el proceso";
                // ... as a process that starts reads it, the file beside the store as it is ...
                if (c.en_cada_lector) c.hacer();
                core::forecast::vigencia::olvidar();
                EXPECT_EQ(l.leer(), lee);
                // ... and with no file and no verdict kept.
                fs::remove(memo());
                core::forecast::vigencia::olvidar();
                EXPECT_EQ(l.leer(), lee) << "sin archivo";
            }
        }
    }
    pruebas::fijar_hoy(std::nullopt);
}

// The team's goal and each seller's passed by the sales of a month that is
// over and loaded only to the 16th: no reader judges it, met or short, until
// the month is loaded whole.
TEST(MetaEnMesParcial, UnaMetaAlcanzadaNoSeJuzgaHastaQueElMesEstaCompleto) {
    pruebas::nueva_carpeta_aplicacion("meta_mes_parcial");
    const auto db = core::database::DB_PATH();
    int documento = 0;
    pruebas::fijar_hoy(Fecha(2026, 11, 3), 9);
    cargar("historial.csv", Fecha(2026, 4, 1), Fecha(2026, 10, 31), documento);
    pruebas::fijar_hoy(Fecha(2026, 12, 2), 9);
    cargar("noviembre_1.csv", Fecha(2026, 11, 1), Fecha(2026, 11, 16), documento);
    for (const char* quien : {"ANA", "BETO"})
        obj::registrar(db, 1, "2026-11", obj::VENDEDOR, std::string(quien), obj::VENTAS, pf::Valor{5000.0});
    const std::string parcial = " · mes terminado · ventas cargadas hasta el 16/11/2026 · datos parciales";
    const std::string direccion_lee[] = {
        "terminado · ANA MES TERMINADO / DATOS PARCIALES · BETO MES TERMINADO / DATOS PARCIALES",
        "cerrado · ANA CUMPLIDA · BETO CUMPLIDA"};
    // Each reader's verdict and the end of its line, loaded to the 16th and then whole.
    const auto cumple = [](const obj::Cumplimiento& c) {
        const std::string t = obj::texto_cumplimiento(c);
        return veredicto(c) + t.substr(t.find(" · mes "));
    };
    const struct {
        const char* nombre;
        std::function<std::string()> leer;
        std::array<std::string, 2> lee;
    } lectores[] = {
        {"OBJETIVOS",
         [&] { return cumple(obj::cumplimiento(obj::consultar(db, 1, "2026-11").foco)); },
         {"sin veredicto" + parcial, "cumplida · mes cerrado · meta cumplida"}},
        {"cierre mensual",
         [&] {
             return cumple(
                 *core::servicios::cierre_orientativo_v1::calcular_cierre_mensual(db, 1, "2026-11").cumplimiento);
         },
         {"sin veredicto" + parcial, "cumplida · mes cerrado · meta cumplida"}},
        {"DIRECCIÓN",
         [&] {
             core::servicios::equipo_gerencial::ModeloEquipo datos;
             datos.fin = obj::consultar(db, 1, "2026-11").ultima;
             return direccion(core::servicios::equipo_direccion_v2::analisis_direccion(1, datos, "2026-11"), "2026");
         },
         {direccion_lee[0], direccion_lee[1]}},
        {"DIRECCIÓN ventana y MI EQUIPO",
         [] {
             core::servicios::equipo_consulta::Consulta c;
             c.mes_objetivo = "2026-11";
             return direccion(core::servicios::equipo_consulta::consultar_equipo(c).direccion, "2026");
         },
         {direccion_lee[0], direccion_lee[1]}},
        {"DIRECCIÓN consola",
         [] {
             return direccion_consola(pruebas::consola_proceso::consola({"equipo", "direccion"}).texto, "2026");
         },
         {sin_fase(direccion_lee[0]), sin_fase(direccion_lee[1])}},
        {"OPERACIÓN",
         [&] {
             const auto o = core::servicios::resultados_principal_v2::analizar_resultados_principal(
                 {.periodo_codigo = std::string("MES_CORTE")});
             return cumple(*o.objetivo_mensual.cumplimiento);
         },
         {"sin veredicto" + parcial, "cumplida · mes cerrado · meta cumplida"}},
        {"PANORAMA",
         [] { return core::servicios::resultados_panorama_v1::analizar_panorama({}).titular[2]; },
         {"01/11/2026–16/11/2026 lleva 220.0% de la meta total: mes terminado con datos parciales (ventas cargadas "
          "hasta el 16/11/2026).",
          "Aunque cayó frente a Octubre 2026, Noviembre 2026 cerró 320.0% arriba de la meta total."}},
        {"RESUMEN",
         [&] { return cumple(*core::servicios::resumen::leer_resumen(std::string("mes")).escenario->cumplimiento); },
         {"sin veredicto" + parcial, "cumplida · mes cerrado · meta cumplida"}},
    };
    for (std::size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "cargado hasta el 16" : "cargado entero");
        if (i == 1) {
            pruebas::fijar_hoy(Fecha(2026, 12, 4), 9);
            cargar("noviembre_2.csv", Fecha(2026, 11, 17), Fecha(2026, 11, 30), documento);
        }
        pruebas::fijar_hoy(Fecha(2026, 12, i == 0 ? 3 : 4), 10);
        for (const auto& l : lectores) EXPECT_EQ(l.leer(), l.lee[i]) << l.nombre;
    }
    pruebas::fijar_hoy(std::nullopt);
}

// A month with no sale loaded, on the console as in the window: no sale, no
// progress ("—"), while its goal stands; the month before reads its figures.
TEST(MetaEnMesParcial, UnMesSinVentasNoTieneVentaNiAvanceEnLaConsola) {
    pruebas::nueva_carpeta_aplicacion("mes_sin_ventas");
    int documento = 0;
    pruebas::fijar_hoy(Fecha(2026, 12, 1), 9);
    cargar("historial.csv", Fecha(2026, 4, 1), Fecha(2026, 11, 30), documento);
    const auto db = core::database::DB_PATH();
    obj::registrar(db, 1, "2026-12", obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{55000.0});
    obj::registrar(db, 1, "2026-11", obj::VENDEDOR, std::string("ANA"), obj::VENTAS, pf::Valor{55000.0});
    // December begun with no sale yet; a month whose sales are whole beside it.
    pruebas::fijar_hoy(Fecha(2026, 12, 2), 10);
    // The focus seller's line, the first of ANA's.
    const auto empieza = [](const std::string& salida, const std::string& inicio) {
        const std::size_t i = salida.find("\n  ANA | venta ");
        return i != std::string::npos && salida.compare(i + 1, inicio.size(), inicio) == 0;
    };
    using pruebas::consola_proceso::consola;
    // The console runs on the machine's clock: December is begun there too.
    const auto objetivos = consola({"objetivos", "consultar", "1", "2026-12", "ANA"}).texto;
    EXPECT_TRUE(empieza(objetivos, "  ANA | venta — | meta $55,000.00 | avance — | ")) << objetivos;
    const auto noviembre = consola({"objetivos", "consultar", "1", "2026-11", "ANA"}).texto;
    EXPECT_TRUE(empieza(noviembre, "  ANA | venta $21,000.00 | meta $55,000.00 | avance 38.2% | ")) << noviembre;
    const auto cierre = consola({"resultados", "cierre-mensual", "1", "--mes=2026-12", "--vendedor=ANA"}).texto;
    for (const char* campo : {"venta", "avance_pct"})
        EXPECT_NE(cierre.find(std::string("\n  ") + campo + ": —\n"), std::string::npos) << campo << "\n" << cierre;
    EXPECT_NE(cierre.find("cumplimiento: venta — · meta $55,000.00 · avance —"), std::string::npos) << cierre;
    // In process, on the program's clock: the record itself draws nothing from the month.
    const auto c = obj::cumplimiento(obj::consultar(db, 1, "2026-12", std::string("ANA")).foco);
    EXPECT_TRUE(c.mes_sin_ventas);
    EXPECT_FALSE(c.avance_pct);
    EXPECT_EQ(c.faltante, 55000.0);  // what is left to sell is still the whole goal
    pruebas::fijar_hoy(std::nullopt);
}

}  // namespace
