// Another folder's store accepted in a folder that confirmed a month: the
// folder's forecast audit keeps the other store's confirmation and forecast,
// but the accepted store's months read by its own sales. Through the real
// console, in two real application folders.
#include <gtest/gtest.h>

#include <SQLiteCpp/Database.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/consola/consola_proceso.hpp"
#include "core/entrada/importador_soporte.hpp"
#include "core/plataforma/rutas.hpp"
#include "soporte/entorno.hpp"

using namespace pruebas::importacion;
namespace fs = std::filesystem;

namespace {

using pruebas::consola_proceso::Salida;

// The console program run in the application folder `carpeta`.
Salida consola(const fs::path& carpeta, const std::vector<std::string>& args, bool solo_salida = false) {
    return pruebas::consola_proceso::consola(args, carpeta.string(), solo_salida);
}

nlohmann::json json_de(const Salida& s) {
    const auto inicio = s.texto.find('{');
    if (inicio == std::string::npos) return nullptr;
    return nlohmann::json::parse(s.texto.substr(inicio), nullptr, false);
}

// A sale a month of client C1 and C2, from `primer_mes` to `ultimo_dia`
// ("YYYY-MM-DD", day 05 of each month before it).
std::vector<std::string> ventas(int anio, int primer_mes, const std::string& ultimo_dia) {
    std::vector<std::string> r;
    const int ultimo_mes = std::stoi(ultimo_dia.substr(5, 2));
    for (int m = primer_mes; m <= ultimo_mes; ++m) {
        char dia[11];
        std::snprintf(dia, sizeof dia, "%04d-%02d-05", anio, m);
        const std::string d = m == ultimo_mes ? ultimo_dia : std::string(dia);
        const std::string n = std::to_string(m);
        r.push_back(d + ",F-" + n + "A,Factura,Vigente,C1,Ana,V1,A1,Café,2,100,116");
        r.push_back(d + ",F-" + n + "B,Factura,Vigente,C2,Luis,V1,A2,Té,3,60,69.6");
    }
    return r;
}

long long contar(const fs::path& bd, const std::string& sql) {
    SQLite::Database con(bd.string(), SQLite::OPEN_READONLY);
    return con.execAndGet(sql).getInt64();
}

}  // namespace

TEST(ConsolaCopiaAceptada, UnaBaseDeOtraCarpetaLeeSusMesesPorSusVentasYNoPorLasConfirmacionesDeLaCarpeta) {
    // The other folder: sales that end on 15/12/2022, December loaded in part.
    const fs::path otra = pruebas::nueva_carpeta_aplicacion("otra");
    ASSERT_EQ(consola(otra, {"importar", archivo("2022.csv", ventas(2022, 9, "2022-12-15")).string(), "OTRA"}).estado,
              0);
    // This folder: its own store, December 2025 confirmed and January 2026 forecast.
    const fs::path esta = pruebas::nueva_carpeta_aplicacion("esta");
    ASSERT_EQ(consola(esta, {"importar", archivo("2025.csv", ventas(2025, 9, "2025-12-20")).string(), "ESTA"}).estado,
              0);
    Salida s = consola(esta, {"pronostico", "confirmar", "2025-12"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    s = consola(esta, {"pronostico", "emitir"}, true);
    ASSERT_EQ(s.estado, 0) << s.texto;
    ASSERT_EQ(json_de(s).value("target", ""), "2026-01") << s.texto;

    // The other folder's store copied in, as a user copies the file.
    const fs::path bd = esta / "data" / "orbel_comercial.db";
    ASSERT_FALSE(fs::exists(otra / "data" / "orbel_comercial.db-wal") &&
                 fs::file_size(otra / "data" / "orbel_comercial.db-wal") > 0);
    std::error_code e;
    fs::remove(bd.string() + "-wal", e);
    fs::remove(bd.string() + "-shm", e);
    fs::copy_file(otra / "data" / "orbel_comercial.db", bd, fs::copy_options::overwrite_existing);
    EXPECT_NE(consola(esta, {"verificar"}).estado, 0);
    s = consola(esta, {"verificar", "--aceptar-copia"});
    ASSERT_EQ(s.estado, 0) << s.texto;

    // December 2022 is the month the accepted store's sales run in, read by
    // its days: the folder's confirmation of December 2025 was of the other
    // store and closes nothing here.
    s = consola(esta, {"objetivos", "consultar", "1", "2022-12"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(s.texto.find("Mes cerrado"), std::string::npos) << s.texto;
    EXPECT_NE(s.texto.find("| días 11/22"), std::string::npos) << s.texto;
    s = consola(esta, {"pronostico", "estado"}, true);
    ASSERT_EQ(s.estado, 0) << s.texto;
    nlohmann::json estado = json_de(s);
    EXPECT_TRUE(estado["cierre"].is_null()) << s.texto;
    EXPECT_TRUE(estado["run"].is_null()) << s.texto;  // no January 2026 from sales of 2022
    EXPECT_TRUE(estado["evaluaciones"].empty()) << s.texto;
    EXPECT_EQ(estado.value("cierres_de_otra_base", -1), 1) << s.texto;
    EXPECT_EQ(estado.value("candidato_cierre", ""), "2022-12") << s.texto;
    s = consola(esta, {"pronostico", "emitir"});
    EXPECT_EQ(s.estado, 1);
    EXPECT_NE(s.texto.find("Confirma primero que el mes de ventas esté completo."), std::string::npos) << s.texto;
    s = consola(esta, {"pronostico", "decision"}, true);
    ASSERT_EQ(s.estado, 0) << s.texto;
    const nlohmann::json decision = json_de(s);
    EXPECT_EQ(decision.value("target_month", ""), "2023-01") << s.texto;
    EXPECT_TRUE(decision["forecast_units"].is_null()) << s.texto;
    EXPECT_EQ(decision.value("cierres_de_otra_base", -1), 1) << s.texto;

    // Nothing of the audit is removed; this store's own confirmation applies.
    const fs::path auditoria = esta / "data" / "orbel_forecast_audit.db";
    EXPECT_EQ(contar(auditoria, "SELECT COUNT(*) FROM period_closures"), 1);
    EXPECT_EQ(contar(auditoria, "SELECT COUNT(*) FROM forecast_runs"), 1);
    s = consola(esta, {"pronostico", "confirmar", "2022-12"});
    ASSERT_EQ(s.estado, 0) << s.texto;
    s = consola(esta, {"objetivos", "consultar", "1", "2022-12"});
    EXPECT_NE(s.texto.find("Mes cerrado"), std::string::npos) << s.texto;
    s = consola(esta, {"pronostico", "emitir"}, true);
    ASSERT_EQ(s.estado, 0) << s.texto;
    EXPECT_EQ(json_de(s).value("target", ""), "2023-01") << s.texto;
    estado = json_de(consola(esta, {"pronostico", "estado"}, true));
    EXPECT_EQ(estado["cierre"].value("month", ""), "2022-12");
    EXPECT_EQ(estado["run"].value("target", ""), "2023-01");
    EXPECT_EQ(estado.value("cierres_de_otra_base", -1), 1);
    EXPECT_EQ(contar(auditoria, "SELECT COUNT(*) FROM period_closures"), 2);
}
