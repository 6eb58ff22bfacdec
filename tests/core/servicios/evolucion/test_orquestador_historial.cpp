// A generated history loaded in two files (a year, then one more month), each
// analysed with the engines' real run persistence.
#include <gtest/gtest.h>

#include <fstream>

#include "core/servicios/evolucion/orquestador_evolucion_v1.hpp"
#include "core/importador_soporte.hpp"
#include "tools/generador_historial.hpp"

namespace {

namespace orq = core::servicios::orquestador_evolucion_v1;
using namespace pruebas::importacion;

// Splits a generated CSV into the lines before `mes` ("MM/AAAA") and those of it.
std::pair<std::filesystem::path, std::filesystem::path> partir(const std::filesystem::path& origen, const std::string& mes) {
    std::ifstream in(origen);
    std::string cabecera, l, antes, despues;
    std::getline(in, cabecera);
    while (std::getline(in, l)) (l.substr(3, 7) == mes ? despues : antes) += l + "\n";
    const auto dir = origen.parent_path();
    pruebas::escribir_archivo(dir / "historial.csv", cabecera + "\n" + antes);
    pruebas::escribir_archivo(dir / "julio.csv", cabecera + "\n" + despues);
    return {dir / "historial.csv", dir / "julio.csv"};
}

TEST(AnalisisPostCargaHistorial, DosCargasAnalizadasConLosMotores) {
    const auto carpeta = pruebas::nueva_carpeta_aplicacion("historial");
    tools::generador::OpcionesGenerador o;
    o.semilla = 7;
    o.lineas = 4000;
    o.clientes = 60;
    o.productos = 80;
    o.vendedores = 3;
    o.meses = 13;
    o.fecha_fin = core::plataforma::Fecha(2024, 7, 31);
    tools::generador::escribir_csv(o, carpeta / "generado.csv");
    const auto [historial, julio] = partir(carpeta / "generado.csv", "07/2024");

    const auto primera = importar(historial);
    std::vector<std::string> pasos;
    const auto r1 = orq::analizar_carga_post_commit(1, primera.carga_id, [&](const std::string& p) { pasos.push_back(p); });
    ASSERT_EQ(r1.estado, "COMPLETADO") << r1.error;
    EXPECT_EQ(pasos.size(), 5u);
    EXPECT_FALSE(r1.ejecucion_antes_id);
    EXPECT_EQ(r1.corte_despues, texto("SELECT substr(fecha_corte_datos,1,10) FROM ejecuciones_orbel"));
    EXPECT_LE(*r1.corte_despues, "2024-06-30");
    const std::int64_t ops1 = contar("SELECT COUNT(*) FROM oportunidades WHERE ejecucion_id=" +
                                     std::to_string(*r1.ejecucion_despues_id));
    EXPECT_GT(ops1, 0);
    EXPECT_EQ(r1.nuevas_alertas, ops1);
    EXPECT_EQ(r1.oportunidades_afectadas, ops1);

    const auto segunda = importar(julio);
    const auto r2 = orq::analizar_carga_post_commit(1, segunda.carga_id);
    ASSERT_EQ(r2.estado, "COMPLETADO") << r2.error;
    EXPECT_EQ(r2.ejecucion_antes_id, r1.ejecucion_despues_id);
    EXPECT_GT(*r2.corte_despues, "2024-07-01");
    EXPECT_EQ(r2.oportunidades_afectadas,
              contar("SELECT COUNT(DISTINCT clave_oportunidad) FROM oportunidades WHERE ejecucion_id IN (" +
                     std::to_string(*r1.ejecucion_despues_id) + "," + std::to_string(*r2.ejecucion_despues_id) + ")"));
    EXPECT_EQ(r2.cubiertas + r2.mejoras_parciales + r2.siguen_pendientes + r2.sin_cambio + r2.nuevas_alertas,
              r2.oportunidades_afectadas);
    // Every automatic closure rests on a sale of this load and a covered key.
    EXPECT_EQ(r2.cierres_automaticos,
              contar("SELECT COUNT(*) FROM seguimiento_detalles d JOIN ventas v ON v.venta_id=d.venta_id WHERE "
                     "d.origen='VENTA_IMPORTADA' AND v.carga_id=" + std::to_string(segunda.carga_id)));
    EXPECT_LE(r2.cierres_automaticos, r2.cubiertas);
    EXPECT_EQ(texto("SELECT group_concat(DISTINCT estado_analisis) FROM analisis_cargas"), "COMPLETADO");
}

}  // namespace
