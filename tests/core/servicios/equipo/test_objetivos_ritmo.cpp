#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>
#include <vector>

#include "core/almacen/database.hpp"
#include "core/plataforma/errores.hpp"
#include "core/servicios/equipo/equipo_direccion.hpp"
#include "core/servicios/equipo_prueba.hpp"
#include "core/servicios/equipo/objetivos_ritmo.hpp"

namespace {

namespace obj = core::servicios::objetivos_ritmo_v1;
namespace fs = std::filesystem;
using core::plataforma::Fecha;
using core::plataforma::Valor;
using pruebas::equipo::Equipo;
using pruebas::seguimiento::error_de;
using pruebas::seguimiento::t;

fs::path base() { return core::database::DB_PATH(); }

struct Objetivos : Equipo {
    Objetivos() {
        core::servicios::equipo_direccion_v2::migrar_metas(con);
        venta("2024-01-10", "ANA", 10.0);
        venta("2024-01-11", "LUIS", 10.0);
    }
    // An event of the older per-seller goal table.
    void meta_antigua(const std::string& vendedor, const std::string& mes, const std::string& accion,
                      std::optional<double> meta, const std::string& fecha = "2024-05-01 10:00:00") {
        SQLite::Statement s(
            con,
            "INSERT INTO equipo_metas_eventos (empresa_id, vendedor, mes, accion, meta, fecha_registro) "
            "VALUES (1, ?, ?, ?, ?, ?)");
        s.bind(1, vendedor);
        s.bind(2, mes);
        s.bind(3, accion);
        meta ? s.bind(4, *meta) : s.bind(4);
        s.bind(5, fecha);
        s.exec();
    }
    std::optional<double> vigente(const std::string& vendedor, const std::string& metrica = obj::VENTAS,
                                  const std::string& alcance = obj::VENDEDOR) {
        return obj::meta_vigente(obj::metas(con, 1, "2024-05"), alcance, vendedor, metrica);
    }
    // Events of the newer table (0 while it is not installed).
    std::int64_t eventos() {
        if (contar("SELECT COUNT(*) FROM sqlite_master WHERE name = 'equipo_objetivos_eventos'") == 0) return 0;
        return contar("SELECT COUNT(*) FROM equipo_objetivos_eventos");
    }
};

TEST(ObjetivosEventos, MesesValidos) {
    EXPECT_EQ(obj::mes_valido("2024-02"), std::make_pair(Fecha(2024, 2, 1), Fecha(2024, 2, 29)));
    EXPECT_EQ(obj::mes_valido("2023-02").second, Fecha(2023, 2, 28));
    EXPECT_EQ(obj::mes_valido("2024-12").second, Fecha(2024, 12, 31));
    for (const char* malo : {"2024-13", "2024-1", "24-05", " 2024-05", "2024-05 ", "2024-00", "", "0000-05"})
        EXPECT_EQ(error_de([&] { obj::mes_valido(malo); }), "Mes invalido: AAAA-MM") << malo;
}

TEST(ObjetivosEventos, ConexionNoCreaArchivo) {
    Objetivos a;
    const fs::path falta = core::database::DATA_DIR() / "falta.db";
    for (bool lectura : {true, false})
        EXPECT_EQ(error_de([&] { obj::connect(falta, lectura); }), "No existe base de datos: " + falta.string());
    EXPECT_FALSE(fs::exists(falta));
    auto lec = obj::connect(base());
    EXPECT_THROW(lec.exec("DELETE FROM ventas"), SQLite::Exception);
}

TEST(ObjetivosEventos, RegistrarRechazaAntesDeEscribir) {
    Objetivos a;
    struct Caso {
        std::string mes, alcance, vendedor, metrica;
        std::optional<Valor> valor;
        std::string error;
    };
    const std::vector<Caso> casos{
        {"2024-13", "X", "", "X", Valor{1.0}, "Mes invalido: AAAA-MM"},
        {"2024-05", "GLOBAL", "ANA", "VENTAS", Valor{1.0}, "Meta invalida"},
        {"2024-05", "VENDEDOR", "ANA", "MARGEN", Valor{1.0}, "Meta invalida"},
        {"2024-05", "VENDEDOR", "  ", "VENTAS", Valor{1.0}, "Elige vendedor"},
        {"2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{0.0}, "Meta positiva y finita requerida"},
        {"2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{1e12 + 1}, "Meta positiva y finita requerida"},
        {"2024-05", "VENDEDOR", "ANA", "VENTAS", t("inf"), "Meta positiva y finita requerida"},
        {"2024-05", "VENDEDOR", "ANA", "VENTAS", t("nan"), "Meta positiva y finita requerida"},
        {"2024-05", "VENDEDOR", "ANA", "VENTAS", t("mil"), "No se puede convertir a número: 'mil'"},
        {"2024-05", "VENDEDOR", "ANA", "CLIENTES_NUEVOS", Valor{3.5}, "Meta de clientes debe ser entera"},
        {"2024-05", "VENDEDOR", "SIN VENDEDOR", "VENTAS", Valor{5.0}, "Vendedor sin ventas en el historial"},
    };
    for (const auto& c : casos)
        EXPECT_EQ(error_de([&] { obj::registrar(base(), 1, c.mes, c.alcance, c.vendedor, c.metrica, c.valor); }),
                  c.error)
            << c.error;
    EXPECT_EQ(a.eventos(), 0);
    EXPECT_EQ(error_de([&] { obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", std::nullopt, true); }),
              "No hay meta activa para retirar");

    obj::registrar(base(), 1, "2024-05", "VENDEDOR", " ANA ", "VENTAS", t("1e12"));
    obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "CLIENTES_NUEVOS", Valor{std::int64_t{3}});
    obj::registrar(base(), 1, "2024-05", "EMPRESA", "ANA", "VENTAS", Valor{10.0});  // no seller needed
    EXPECT_EQ(error_de([&] { obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{1e12 + 1e-5}); }),
              "La meta ya tiene ese valor");
    EXPECT_EQ(a.vigente("ANA"), 1e12);
    EXPECT_EQ(a.vigente("ANA", obj::CLIENTES_NUEVOS), 3.0);
    EXPECT_EQ(a.vigente("", obj::VENTAS, obj::EMPRESA), 10.0);
    EXPECT_EQ(a.valor("SELECT vendedor FROM equipo_objetivos_eventos WHERE alcance = 'EMPRESA'"), t(""));

    obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", std::nullopt, true);
    EXPECT_FALSE(a.vigente("ANA").has_value());
    EXPECT_EQ(a.eventos(), 4);
}

TEST(ObjetivosEventos, LaTablaNuevaDecideSobreLaAntigua) {
    Objetivos a;
    a.meta_antigua("ANA", "2024-05", "DEFINIR", 5000.0);
    a.meta_antigua("LUIS", "2024-05", "DEFINIR", 300.0);
    a.meta_antigua("LUIS", "2024-05", "RETIRAR", std::nullopt);
    EXPECT_EQ(a.vigente("ANA"), 5000.0);
    EXPECT_FALSE(obj::metas(a.con, 1, "2024-05").contains({obj::VENDEDOR, "LUIS", obj::VENTAS}));
    EXPECT_EQ(error_de([&] { obj::registrar(base(), 1, "2024-05", "VENDEDOR", "LUIS", "VENTAS", std::nullopt, true); }),
              "No hay meta activa para retirar");

    // Withdrawing a goal only the older table defines writes to the newer table.
    obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", std::nullopt, true);
    EXPECT_EQ(a.contar("SELECT COUNT(*) FROM equipo_metas_eventos WHERE vendedor = 'ANA'"), 1);
    EXPECT_EQ(a.eventos(), 1);
    EXPECT_TRUE(obj::metas(a.con, 1, "2024-05").contains({obj::VENDEDOR, "ANA", obj::VENTAS}));
    EXPECT_FALSE(a.vigente("ANA").has_value());
    a.meta_antigua("ANA", "2024-05", "DEFINIR", 7000.0, "2030-01-01 00:00:00");  // later in time: still ignored
    EXPECT_FALSE(a.vigente("ANA").has_value());
}

TEST(ObjetivosEventos, RegistrarVariasTodoONada) {
    Objetivos a;
    using Cambios = std::vector<std::pair<std::string, Valor>>;
    EXPECT_EQ(error_de([&] { obj::registrar_varias(base(), 1, "2024-5", "VENDEDOR", "ANA", {}); }),
              "Mes invalido: AAAA-MM");
    EXPECT_EQ(error_de([&] { obj::registrar_varias(base(), 1, "2024-05", "X", "ANA", {}); }),
              "Alcance de meta inválido");
    EXPECT_EQ(error_de([&] { obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "", {}); }), "Elige vendedor");
    EXPECT_TRUE(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "NADIE", {}).empty());
    const std::vector<std::pair<Cambios, std::string>> malos{
        {{{"OTRA", Valor{1.0}}, {"OTRA", Valor{2.0}}}, "Meta repetida en el formulario"},
        {{{"VENTAS", Valor{1.0}}, {"OTRA", Valor{2.0}}}, "Tipo de meta inválido"},
        {{{"VENTAS", Valor{1.0}}, {"CLIENTES_NUEVOS", Valor{-2.0}}}, "La meta debe ser positiva y finita"},
        {{{"VENTAS", Valor{1.0}}, {"CLIENTES_NUEVOS", Valor{2.5}}}, "La meta de nuevos clientes debe ser entera"},
    };
    for (const auto& [cambios, error] : malos)
        EXPECT_EQ(error_de([&] { obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA", cambios); }), error);
    EXPECT_EQ(error_de([&] {
                  obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "EVA", {{"VENTAS", Valor{1.0}}});
              }),
              "Vendedor sin ventas en el historial");
    EXPECT_EQ(a.eventos(), 0);

    const Cambios dos{{"VENTAS", Valor{900.0}}, {"CLIENTES_NUEVOS", Valor{4.0}}};
    EXPECT_EQ(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA", dos),
              (std::vector<std::string>{"VENTAS", "CLIENTES_NUEVOS"}));
    EXPECT_TRUE(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA", dos).empty());
    EXPECT_EQ(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA",
                                    {{"VENTAS", Valor{950.0}}, {"CLIENTES_NUEVOS", Valor{4.0}}}),
              std::vector<std::string>{"VENTAS"});
    EXPECT_EQ(a.eventos(), 3);
}

TEST(ObjetivosEventos, UnFalloTrasComenzarNoDejaNada) {
    Objetivos a;
    obj::instalar_tablas(a.con);
    obj::instalar_tablas(a.con);  // idempotent
    a.con.exec(
        "CREATE TRIGGER falla BEFORE INSERT ON equipo_objetivos_eventos WHEN NEW.metrica = 'CLIENTES_NUEVOS' "
        "BEGIN SELECT RAISE(ABORT, 'no'); END");
    EXPECT_THROW(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA",
                                       {{"VENTAS", Valor{10.0}}, {"CLIENTES_NUEVOS", Valor{1.0}}}),
                 SQLite::Exception);
    EXPECT_EQ(a.eventos(), 0);
    a.con.exec("DROP TRIGGER falla");
    EXPECT_EQ(obj::registrar_varias(base(), 1, "2024-05", "VENDEDOR", "ANA", {{"VENTAS", Valor{10.0}}}).size(), 1u);
}

// Two writers defining the same goal at once: the immediate transaction lets
// exactly one pass the duplicate check.
TEST(ObjetivosEventos, EscritoresSimultaneosNoDuplican) {
    Objetivos a;
    obj::instalar_tablas(a.con);
    std::atomic<int> guardadas{0}, duplicadas{0};
    const auto escribir = [&] {
        try {
            obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{500.0});
            ++guardadas;
        } catch (const core::plataforma::ErrorValor& e) {
            if (std::string(e.what()) == "La meta ya tiene ese valor") ++duplicadas;
        }
    };
    std::thread uno(escribir), dos(escribir);
    uno.join();
    dos.join();
    EXPECT_EQ(guardadas.load(), 1);
    EXPECT_EQ(duplicadas.load(), 1);
    EXPECT_EQ(a.eventos(), 1);
}

TEST(ObjetivosEventos, HistorialMezclado) {
    Objetivos a;
    EXPECT_TRUE(obj::historial(base(), 1, "2024-05", "VENDEDOR", "ANA").empty());  // table not installed yet
    a.meta_antigua("ANA", "2024-05", "DEFINIR", 5000.0, "2024-05-01 10:00:00");
    a.meta_antigua("ANA", "2024-05", "RETIRAR", std::nullopt, "2024-05-02 10:00:00");
    obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{800.0});
    obj::registrar(base(), 1, "2024-05", "EMPRESA", "", "VENTAS", Valor{10.0});
    // Same second as the newer event: the newer table's event comes first.
    const auto segundo =
        std::get<std::string>(a.valor("SELECT fecha FROM equipo_objetivos_eventos WHERE alcance = 'VENDEDOR'"));
    a.meta_antigua("ANA", "2024-05", "DEFINIR", 6000.0, segundo);

    const auto h = obj::historial(base(), 1, "2024-05", "VENDEDOR", "ANA");
    ASSERT_EQ(h.size(), 4u);
    EXPECT_EQ(h[0].valor, 800.0);
    EXPECT_EQ(h[1].valor, 6000.0);
    EXPECT_EQ(h[1].metrica, "VENTAS");
    EXPECT_EQ(h[2].accion, "RETIRAR");
    EXPECT_FALSE(h[2].valor.has_value());
    EXPECT_EQ(h[3].valor, 5000.0);
    EXPECT_TRUE(obj::historial(base(), 1, "2024-05", "VENDEDOR", "ANA ").empty());
    const auto empresa = obj::historial(base(), 1, "2024-05", "EMPRESA", "");
    ASSERT_EQ(empresa.size(), 1u);
    EXPECT_EQ(empresa[0].valor, 10.0);
}

// ---- Query and rhythm ----------------------------------------------------------

TEST(ObjetivosRitmo, Extrapolar) {
    const std::set<int> lv{0, 1, 2, 3, 4};
    const Fecha ini(2024, 5, 1), fin(2024, 5, 31);
    struct Caso {
        Fecha ini, fin, corte;
        double venta;
        std::optional<double> meta;
        bool cobertura;
        std::optional<double> proyeccion, brecha, ritmo;
        std::int64_t total, pasados, restantes;
        std::optional<std::string> motivo;
    };
    const std::vector<Caso> casos{
        {ini, fin, Fecha(2024, 5, 7), 500, 1000, true, 2300.0, 1300.0, 27.78, 23, 5, 18, std::nullopt},
        {ini,
         fin,
         Fecha(2024, 5, 6),
         500,
         1000,
         true,
         {},
         {},
         26.32,
         23,
         4,
         19,
         "Muy pocos dias operativos transcurridos."},
        {ini,
         fin,
         Fecha(2024, 5, 7),
         500,
         1000,
         false,
         {},
         {},
         27.78,
         23,
         5,
         18,
         "El historial no cubre el inicio del mes."},
        {ini, fin, Fecha(2024, 4, 30), 0, {}, true, {}, {}, {}, 23, 0, 23, "No hay ventas registradas del mes."},
        {ini, fin, fin, 500, 1000, true, {}, {}, {}, 23, 23, 0, "Mes cerrado; solo se muestra lo observado."},
        {Fecha(2024, 6, 1),
         Fecha(2024, 6, 30),
         Fecha(2024, 6, 28),
         500,
         100,
         true,
         {},
         {},
         {},
         20,
         20,
         0,
         "Sin dias operativos pendientes."},
        {ini, fin, Fecha(2024, 5, 7), 1500, 1000, true, 6900.0, 5900.0, 0.0, 23, 5, 18, std::nullopt},
    };
    for (const auto& c : casos) {
        const auto r = obj::extrapolar(c.venta, c.meta, c.ini, c.fin, c.corte, lv, c.cobertura);
        const std::string caso = core::plataforma::texto_iso(c.corte) + " " + c.motivo.value_or("-");
        EXPECT_EQ(r.proyeccion, c.proyeccion) << caso;
        EXPECT_EQ(r.brecha, c.brecha) << caso;
        EXPECT_EQ(r.ritmo_necesario, c.ritmo) << caso;
        EXPECT_EQ(r.dias_operativos, c.total) << caso;
        EXPECT_EQ(r.dias_transcurridos, c.pasados) << caso;
        EXPECT_EQ(r.dias_restantes, c.restantes) << caso;
        EXPECT_EQ(r.motivo, c.motivo) << caso;
    }
    // The month's last day with its sale: on a past export that cut closes
    // it; on current data, read that same day, the month is still open and
    // only nothing is left to extrapolate.
    EXPECT_EQ(obj::extrapolar(500, 1000, ini, fin, fin, lv, true, true).motivo,
              "Mes cerrado; solo se muestra lo observado.");
    const auto abierto = obj::extrapolar(500, 1000, ini, fin, fin, lv, true, false);
    EXPECT_EQ(abierto.motivo, "Sin dias operativos pendientes.");
    EXPECT_FALSE(abierto.proyeccion);
    EXPECT_EQ(obj::dia_semana(Fecha(2024, 5, 20)), 0);
    EXPECT_EQ(obj::dia_semana(Fecha(2024, 5, 26)), 6);
}

struct Mes : Objetivos {
    Mes() {
        // April 2024: three sale days on every weekday Monday to Friday, two Saturdays.
        for (int d : {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 15, 16, 17, 18, 19, 6, 13})
            venta("2024-04-" + std::string(d < 10 ? "0" : "") + std::to_string(d), "ANA", 10.0);
        cliente(2, "CLIENTE DOS");
        venta("2024-05-02", "ANA", 100.0, 0.0, 2);  // client 2's first day: two sellers, ANA first
        venta("2024-05-02", "LUIS", 40.0, 0.0, 2);
        venta("2024-05-03", std::nullopt, 50.0);
        venta("2024-05-08", "ANA", -20.0, 0.0, 1, {}, "AJUSTE", std::nullopt);
        venta("2024-05-10", "ANA", 200.0);
        venta("2024-05-15", "ANA", -50.0, 0.0, 1, {}, "AJUSTE", std::nullopt);  // after the last sale
        venta("2024-01-12", "Zeta", 10.0);
        obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{1000.0});
        obj::registrar(base(), 1, "2024-05", "VENDEDOR", "LUIS", "CLIENTES_NUEVOS", Valor{2.0});
        obj::registrar(base(), 1, "2024-05", "EMPRESA", "", "VENTAS", Valor{99999.0});  // not read
        meta_antigua("BETO", "2024-05", "DEFINIR", 500.0);
    }
};

const obj::Ficha* ficha(const obj::ConsultaObjetivos& c, const std::string& v) {
    for (const auto& f : c.vendedores)
        if (f.vendedor == v) return &f;
    return nullptr;
}

TEST(ObjetivosRitmo, MesEnCurso) {
    Mes a;
    const auto c = obj::consultar(base(), 1, "AUTO", "ANA", "2024-05-20");
    EXPECT_FALSE(c.sin_ventas);
    EXPECT_FALSE(c.foco.ritmo.mes.cerrado());
    // A month is closed by the data's cut, not by the clock: read after it
    // ended, the month of the cut (2024-05-10) is still the month in
    // progress, extrapolated to the same close; the month before it, which
    // the cut passed, is closed with nothing to extrapolate and its gap is
    // the registered sale's.
    const auto despues = obj::consultar(base(), 1, "2024-05", "ANA", "2024-06-03");
    EXPECT_FALSE(despues.foco.ritmo.mes.cerrado());
    EXPECT_TRUE(despues.mes_actual);
    EXPECT_EQ(despues.corte, "2024-05-10");
    EXPECT_EQ(despues.foco.ritmo.proyeccion, 805.0);
    const auto abril = obj::consultar(base(), 1, "2024-04", "ANA", "2024-06-03");
    EXPECT_TRUE(abril.foco.ritmo.mes.cerrado());
    EXPECT_FALSE(abril.foco.ritmo.proyeccion);
    EXPECT_EQ(c.mes, "2024-05");
    EXPECT_EQ(c.inicio, "2024-05-01");
    EXPECT_EQ(c.fin, "2024-05-31");
    EXPECT_EQ(c.corte, "2024-05-10");
    EXPECT_EQ(c.ultima, "2024-05-10");
    EXPECT_TRUE(c.mes_actual && c.tiene_ventas && c.cobertura);
    EXPECT_EQ(c.operativos, "Dias operativos segun actividad historica de la empresa.");
    EXPECT_EQ(c.vendedores_con_meta_ventas, 2);
    EXPECT_EQ(c.vendedores_con_meta_nuevos, 1);

    std::vector<std::string> orden;
    for (const auto& f : c.vendedores) orden.push_back(f.vendedor);
    EXPECT_EQ(orden, (std::vector<std::string>{"ANA", "BETO", "LUIS", "Zeta"}));
    const auto* ana = ficha(c, "ANA");
    EXPECT_EQ(ana->venta, 280.0);
    EXPECT_EQ(ana->meta, 1000.0);
    EXPECT_EQ(ana->nuevos, 1);
    EXPECT_EQ(ana->ritmo.proyeccion, 805.0);
    EXPECT_EQ(ana->ritmo.brecha, -195.0);
    EXPECT_EQ(ana->ritmo.ritmo_necesario, 48.0);
    EXPECT_EQ(ana->ritmo.dias_operativos, 23);
    EXPECT_EQ(ana->ritmo.dias_transcurridos, 8);
    EXPECT_EQ(c.foco.vendedor, "ANA");
    EXPECT_EQ(c.foco.venta, 280.0);
    const auto* luis = ficha(c, "LUIS");
    EXPECT_EQ(luis->nuevos, 0);
    EXPECT_EQ(luis->meta_altas, 2.0);
    EXPECT_FALSE(luis->meta.has_value());
    EXPECT_FALSE(luis->ritmo.ritmo_necesario.has_value());
    EXPECT_EQ(ficha(c, "BETO")->venta, 0.0);
    EXPECT_EQ(ficha(c, "BETO")->meta, 500.0);

    // The company counts the unlabelled sales; its goal is the sum of the
    // sellers' goals, met by those sellers' sales only (ANA's and BETO's, not
    // LUIS's, who has no sales goal, nor the unlabelled): its compliance and
    // projection are theirs.
    EXPECT_EQ(c.empresa.venta, 370.0);
    EXPECT_EQ(c.empresa.venta_evaluada, 280.0);
    EXPECT_EQ(c.empresa.meta, 1500.0);
    EXPECT_EQ(c.empresa.meta_altas, 2.0);
    EXPECT_EQ(c.empresa.nuevos, 1);
    EXPECT_EQ(c.empresa.ritmo.proyeccion, 805.0);
    EXPECT_EQ(c.empresa.ritmo.ritmo_necesario, 81.33);
    EXPECT_EQ(ana->venta_evaluada, ana->venta);
    // The compliance both OBJETIVOS and the monthly close read.
    EXPECT_TRUE(c.empresa.meta_parcial);
    EXPECT_FALSE(ana->meta_parcial);
    const obj::Cumplimiento cumple = obj::cumplimiento(c.empresa);
    EXPECT_TRUE(cumple.parcial);
    EXPECT_EQ(cumple.venta, 280.0);
    EXPECT_EQ(cumple.faltante, 1220.0);
    EXPECT_EQ(cumple.excedente, 0.0);
    EXPECT_DOUBLE_EQ(*cumple.avance_pct, 100.0 * 280.0 / 1500.0);

    // A third Saturday makes Saturday an operating day.
    a.venta("2024-04-20", "ANA", 10.0);
    EXPECT_EQ(obj::consultar(base(), 1, "2024-05", "TODOS", "2024-05-20").empresa.ritmo.dias_operativos, 27);
}

TEST(ObjetivosRitmo, MesPasadoYSinVentas) {
    Mes a;
    const auto c = obj::consultar(base(), 1, "2024-04", std::nullopt, "2024-05-20");
    // Its cut is the day its sales reach, also once it is over.
    EXPECT_EQ(c.corte, "2024-04-19");
    EXPECT_FALSE(c.mes_actual);
    EXPECT_EQ(c.foco.vendedor, "TODOS");
    EXPECT_EQ(ficha(c, "ANA")->venta, 170.0);
    EXPECT_EQ(ficha(c, "ANA")->ritmo.motivo, "La estimacion solo se aplica al mes en curso.");
    EXPECT_FALSE(ficha(c, "ANA")->ritmo.dias_operativos.has_value());
    EXPECT_FALSE(c.empresa.meta.has_value());

    // The clock's month without sales, on a store that records no load (read
    // on its own calendar, whose cut stands for today): a month after the
    // cut is not begun, never the running month, and has no cut.
    const auto junio = obj::consultar(base(), 1, "2024-06", "TODOS", "2024-06-05");
    EXPECT_FALSE(junio.corte.has_value());
    EXPECT_FALSE(junio.tiene_ventas);
    EXPECT_FALSE(junio.mes_actual);
    EXPECT_EQ(junio.empresa.ritmo.mes.fase, core::servicios::calendario_datos::FaseMes::sin_empezar);
    EXPECT_EQ(junio.empresa.ritmo.motivo, "La estimacion solo se aplica al mes en curso.");
    EXPECT_EQ(error_de([&] { obj::consultar(base(), 1, "2024-13", "TODOS", "2024-06-05"); }), "Mes invalido: AAAA-MM");
    EXPECT_EQ(error_de([&] { obj::consultar(base(), 1, "AUTO", "TODOS", "05/06/2024"); }),
              "Fecha no válida: '05/06/2024'");

    a.con.exec("DELETE FROM ventas");
    EXPECT_TRUE(obj::consultar(base(), 1, "AUTO", "TODOS", "2024-06-05").sin_ventas);
    const auto vacio = obj::consultar(base(), 1, "2024-06", "TODOS", "2024-06-05");
    EXPECT_FALSE(vacio.sin_ventas);
    EXPECT_FALSE(vacio.ultima.has_value());
    EXPECT_TRUE(vacio.cobertura);
    EXPECT_EQ(vacio.operativos, "Días operativos estimados de lunes a viernes por historial insuficiente.");
}

TEST(ObjetivosRitmo, HistorialQueNoCubreElMes) {
    Objetivos a;
    a.con.exec("DELETE FROM ventas");
    a.venta("2024-05-03", "ANA", 100.0);
    a.venta("2024-05-10", "ANA", 100.0);
    obj::registrar(base(), 1, "2024-05", "VENDEDOR", "ANA", "VENTAS", Valor{1000.0});
    const auto c = obj::consultar(base(), 1, "2024-05", "ANA", "2024-05-20");
    EXPECT_FALSE(c.cobertura);
    EXPECT_EQ(c.foco.ritmo.motivo, "El historial no cubre el inicio del mes.");
    EXPECT_FALSE(c.foco.ritmo.proyeccion.has_value());
    EXPECT_EQ(c.foco.ritmo.ritmo_necesario, 53.33);  // 800 over the 15 remaining weekdays
}

// New clients of a month: the first positive VENTA line with quantity of each
// client, its seller the one of the first line (by id) of that day; earlier
// adjustments, zero quantities or amounts do not count as purchases; sellers
// seen only long ago are still listed.
TEST(ObjetivosRitmo, PrimeraCompraDeCadaCliente) {
    Objetivos a;
    for (std::int64_t c = 2; c <= 5; ++c) a.cliente(c, "CLIENTE " + std::to_string(c));
    a.venta("2023-01-05", "OLGA", 1.0, 0.0, 5, {}, "AJUSTE");
    a.venta("2024-04-01", "ANA", 10.0, 0.0, 2, {}, "AJUSTE");
    a.venta("2024-04-02", "ANA", 10.0, 0.0, 2, {}, "VENTA", 0.0);
    a.venta("2024-04-03", "ANA", 0.0, 0.0, 2);
    a.venta("2024-05-31 18:00:00", " LUIS", 5.0, 0.0, 2);
    a.venta("2024-05-31", "ANA", 5.0, 0.0, 2);
    a.venta("2024-04-30", "ANA", 5.0, 0.0, 3);
    a.venta("2024-05-02", "ANA", 5.0, 0.0, 3);
    a.venta("2024-05-01", "  ", 5.0, 0.0, 4);
    a.venta("2024-05-20", "ANA", 5.0, 0.0, 5, {}, "VENTA", std::nullopt);
    a.venta("2024-06-01", "ANA", 5.0, 0.0, 5);
    const auto c = obj::consultar(base(), 1, "2024-05", "TODOS", "2024-06-10");
    EXPECT_EQ(ficha(c, "LUIS")->nuevos, 1);
    EXPECT_EQ(ficha(c, "ANA")->nuevos, 0);
    EXPECT_EQ(c.empresa.nuevos, 2);  // with the unlabelled one
    ASSERT_NE(ficha(c, "OLGA"), nullptr);
    EXPECT_EQ(obj::consultar(base(), 1, "2024-06", "TODOS", "2024-06-10").empresa.nuevos, 1);
    EXPECT_EQ(obj::consultar(base(), 1, "2024-01", "TODOS", "2024-06-10").empresa.nuevos, 1);
}

// The month the objectives open on and the months offered: a past export opens
// on its cut and offers its own months, those of its goals and the months
// around its cut, with no jump to the clock's; the clock's month wins only
// when it holds a positive sale, and on an empty store.
TEST(ObjetivosRitmo, MesesDeLosDatos) {
    Objetivos a;  // positive sales on 2024-01-10 and 11
    a.venta("2024-02-07", "ANA", -30.0, 0.0, 1, {}, "AJUSTE", std::nullopt);
    a.venta("2024-03-05", "ANA", 40.0);
    obj::registrar(base(), 1, "2023-06", "VENDEDOR", "ANA", "VENTAS", Valor{300.0});
    obj::registrar(base(), 1, "2024-03", "VENDEDOR", "ANA", "VENTAS", Valor{500.0});
    a.meta_antigua("LUIS", "2022-11", "DEFINIR", 80.0);
    const auto tiene = [](const std::vector<std::string>& v, const std::string& m) {
        return std::find(v.begin(), v.end(), m) != v.end();
    };
    struct Caso {
        Fecha hoy;
        const char* inicial;
    };
    for (const auto& c : {Caso{Fecha(2026, 12, 19), "2024-03"},    // a past export
                          Caso{Fecha(2025, 9, 1), "2024-03"},      // cut 18 months before the clock's month
                          Caso{Fecha(2024, 1, 20), "2024-01"},     // the clock's month holds sales
                          Caso{Fecha(2024, 2, 20), "2024-03"},     // only an adjustment in the clock's month
                          Caso{Fecha(2024, 3, 31), "2024-03"}}) {  // the cut in the clock's month
        const std::string caso = core::plataforma::texto_iso(c.hoy);
        const auto m = obj::meses_objetivos(base(), 1, c.hoy);
        EXPECT_EQ(m.inicial, c.inicial) << caso;
        for (const char* mes : {"2024-01", "2024-02", "2024-03", "2023-06", "2022-11"})
            EXPECT_TRUE(tiene(m.meses, mes)) << caso << " " << mes;
        EXPECT_EQ(tiene(m.meses, core::plataforma::clave_mes(c.hoy)), c.hoy.anio() < 2026) << caso;
        EXPECT_TRUE(std::is_sorted(m.meses.begin(), m.meses.end())) << caso;
        EXPECT_EQ(std::adjacent_find(m.meses.begin(), m.meses.end()), m.meses.end()) << caso;
        // From the history's first month on, one month after another: no jump
        // between the history and the window (goal months before it stand apart).
        const auto desde = std::find(m.meses.begin(), m.meses.end(), "2024-01") - m.meses.begin();
        for (auto i = static_cast<std::size_t>(desde) + 1; i < m.meses.size(); ++i)
            EXPECT_EQ(core::plataforma::clave_mes(
                          core::plataforma::sumar_meses(*core::plataforma::fecha_desde_iso(m.meses[i - 1] + "-01"), 1)),
                      m.meses[i])
                << caso;
    }
    // A past export: the window stands around its cut, not the clock.
    const auto lejos = obj::meses_objetivos(base(), 1, Fecha(2026, 12, 19));
    EXPECT_EQ(lejos.meses.front(), "2022-09");
    EXPECT_EQ(lejos.meses.back(), "2024-05");
    EXPECT_FALSE(tiene(lejos.meses, "2026-12"));

    // The read of the opening month is the cut's month, with its goal and the same list.
    const auto c = obj::consultar(base(), 1, "", "ANA", "2026-12-19");
    EXPECT_EQ(c.mes, "2024-03");
    EXPECT_EQ(c.meses, lejos.meses);
    EXPECT_EQ(c.foco.meta, 500.0);
    EXPECT_EQ(c.foco.venta, 40.0);
    EXPECT_EQ(obj::consultar(base(), 1, "2024-01", "ANA", "2026-12-19").meses, lejos.meses);

    // An empty store opens on the clock's month and offers its window and the goals' months.
    a.con.exec("DELETE FROM ventas");
    const auto vacio = obj::meses_objetivos(base(), 1, Fecha(2026, 12, 19));
    EXPECT_EQ(vacio.inicial, "2026-12");
    EXPECT_FALSE(tiene(vacio.meses, "2024-01"));
    EXPECT_TRUE(tiene(vacio.meses, "2024-03"));
    EXPECT_EQ(vacio.meses.size(), 21u + 3u);  // 2025-06 .. 2027-02 and three goal months
    const auto sin = obj::consultar(base(), 1, "", "TODOS", "2026-12-19");
    EXPECT_FALSE(sin.sin_ventas);
    EXPECT_EQ(sin.mes, "2026-12");
}

}  // namespace
