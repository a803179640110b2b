// host.cpp -- a C++ host driving Vornel through <vornel/vornel.hpp>: it
// chooses the pressure levels of a stream from 10 bar to 1 bar, refines a
// flash table at those levels, writes a property file, shows what the layer
// refuses and how threads share the library, and checks every result
// (exit status 1 when a check fails).
//
//   vornel_cpp_host [file.psf]
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <version>
#if defined(__cpp_lib_jthread)
#include <thread>
#endif

#include <vornel/vornel.hpp>

namespace {

int checks_failed = 0;

void check(bool ok, const char *what) {
  if (!ok) {
    std::printf("host: FAILED %s\n", what);
    ++checks_failed;
  }
}

// The host's own flash calculation, here a made-up mixture: liquid heats at
// 4 kJ/(kg K), boils over 12 K from a bubble point that falls 15 K per level,
// and the vapour heats at 2 kJ/(kg K).
struct Mixture {
  double bubble, dew;  // K
  double enthalpy(double t, double vapour) const {
    const double liquid = 4000.0 * (t - 273.15);
    if (vapour >= 1.0) return 4000.0 * (dew - 273.15) + 2.0e6 + 2000.0 * (t - dew);
    return liquid + vapour * 2.0e6;
  }
};

vornel::flash_level flash_at(double pressure, const Mixture &m) {
  vornel::flash_level lev;
  lev.pressure = pressure;
  const double temperature[] = {m.bubble - 40.0, m.bubble - 20.0, m.bubble, m.bubble + 4.0,
                                m.bubble + 8.0,  m.dew,           m.dew + 20.0};
  const double vapour[] = {0.0, 0.0, 0.0, 0.3, 0.7, 1.0, 1.0};
  for (int j = 0; j < 7; ++j) {
    lev.points.push_back({temperature[j], m.enthalpy(temperature[j], vapour[j]), vapour[j], 0.0});
  }
  lev.bubble = 3;  // rows count from 1, as in the library
  lev.dew = 6;
  return lev;
}

vornel::flash_table stream_table(const std::vector<double> &levels) {
  vornel::flash_table t;
  t.name = "made-up mixture";
  t.target = 16;
  t.phase_codes = {vornel::phase_class::liquid, vornel::phase_class::vapour};
  t.window = {300.0, 480.0};
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const double bubble = 450.0 - 15.0 * static_cast<double>(k);
    t.levels.push_back(flash_at(levels[k], Mixture{bubble, bubble + 12.0}));
  }
  return t;
}

std::vector<double> choose_levels() {
  const std::vector<double> levels = vornel::pressure_levels(1.0e6, 1.0e5);
  std::printf("%zu pressure levels:", levels.size());
  for (const double p : levels) std::printf(" %.0f", p);
  std::printf(" Pa\n");
  check(levels.size() == 5, "five levels from 10 bar to 1 bar");
  check(levels.front() == 1.0e6, "the top level is the highest pressure");
  return levels;
}

vornel::refinement refine_stream(const vornel::flash_table &table) {
  const vornel::refinement r = vornel::refine(table);
  std::printf("%s: %s\n", table.name.c_str(), vornel::describe(r.status.phase_change));
  check(r.status.phase_change == vornel::phase_change_status::every_level,
        "every level shows a phase change");
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    int input = 0, added = 0, reach = 0;
    for (const vornel::refined_point &p : r.levels[k]) {
      input += p.source == vornel::origin::input_point;
      added += p.source == vornel::origin::new_point;
      reach += p.source == vornel::origin::reach_point;
      // An input point carries its row in the level: the host can look up
      // its own flash result instead of evaluating the point again.
      if (p.row == table.levels[k].bubble) {
        check(p.phase == vornel::phase_class::bubble_point, "the bubble row is the bubble point");
      }
    }
    std::printf("  level %zu: %zu points (%d input, %d new, %d reach)\n", k + 1,
                r.levels[k].size(), input, added, reach);
    check(r.levels[k].size() <= vornel::limits::max_points, "at most 24 points per level");
    check(added > 0, "new points where the curve bends");
  }
  return r;
}

// The property file: the stream headers and, per level, a table of the
// refined temperatures and the level's pressure. The other groups are the
// properties the host would evaluate at those temperatures; left undefined.
void write_property_file(const std::string &path, const vornel::flash_table &table,
                         const vornel::refinement &r) {
  // The writer claims a unit that nobody else uses, whatever the rest of
  // the host has connected.
  vornel::psf_writer out(vornel::free_unit, path);
  check(out.unit() >= vornel::limits::first_free_unit, "a unit of the writer's own");
  const double stream[10] = {10.0, 20.0, 30.0, 40.0, 50.0, 60.0, 70.0, 80.0, 90.0, 100.0};
  out.header_2(table.name, 4, stream);
  out.header_3(table.name, 4, std::vector<double>{123456.0});
  for (std::size_t k = 0; k < r.levels.size(); ++k) {
    const auto n = static_cast<std::int64_t>(r.levels[k].size());
    std::vector<double> groups(6 * r.levels[k].size(), vornel::undefined);
    for (std::size_t i = 0; i < r.levels[k].size(); ++i) {
      groups[i] = r.levels[k][i].temperature;
      groups[r.levels[k].size() + i] = r.levels[k].pressure.value_or(vornel::undefined);
    }
    out.table_31(n, groups);
  }
  out.close();  // throws vornel::write_error when a record was lost

  std::ifstream in(path);
  std::string first;
  std::getline(in, first);
  check(first == "201 " + table.name + std::string(40 - table.name.size(), ' '),
        "the header record carries the padded name");
  std::printf("property file %s written\n", path.c_str());
}

void show_refusals(vornel::flash_table table) {
  table.target = 30;
  try {
    vornel::refine(table);
    check(false, "a target of 30 is refused");
  } catch (const vornel::limit_error &e) {
    std::printf("refused: %s\n", e.what());
    check(e.argument() == "table.target", "the refusal names the argument");
  }
}

// The library keeps nothing between calls: two threads refine the same
// table at once, with no lock, and each gets the refinement made alone.
// A C++ library without threads (Debian's default mingw, of the win32
// thread model) leaves this out.
void refine_from_two_threads(const vornel::flash_table &table, const vornel::refinement &alone) {
#if defined(__cpp_lib_jthread)
  vornel::refinement results[2];
  {
    std::jthread first([&] { results[0] = vornel::refine(table); });
    std::jthread second([&] { results[1] = vornel::refine(table); });
  }
  for (const vornel::refinement &r : results) {
    bool same = r.levels.size() == alone.levels.size();
    for (std::size_t k = 0; same && k < r.levels.size(); ++k) {
      same = r.levels[k].size() == alone.levels[k].size();
      for (std::size_t i = 0; same && i < r.levels[k].size(); ++i) {
        same = r.levels[k][i].temperature == alone.levels[k][i].temperature &&
               r.levels[k][i].position == alone.levels[k][i].position;
      }
    }
    check(same, "a refinement on a thread is the one made alone");
  }
#else
  (void)table;
  (void)alone;
  std::printf("host: this C++ library has no std::thread; refinements on threads not shown\n");
#endif
}

}  // namespace

int main(int argc, char **argv) {
  const std::string path = argc > 1 ? argv[1] : "host.psf";
  try {
    const vornel::flash_table table = stream_table(choose_levels());
    const vornel::refinement r = refine_stream(table);
    write_property_file(path, table, r);
    show_refusals(table);
    refine_from_two_threads(table, r);
  } catch (const std::exception &e) {
    std::printf("host: %s\n", e.what());
    return 1;
  }
  if (checks_failed != 0) {
    std::printf("host: %d checks failed\n", checks_failed);
    return 1;
  }
  std::printf("host: levels, refinement and property file as expected\n");
  return 0;
}
