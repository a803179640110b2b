"""Curve refinement through the Python wrapper."""
import numpy as np
import pytest

import oracle
import vornel
from vornel import Coverage, Origin, PhaseClass as PC, SecondSize

L, B, T2, D, V = PC.LIQUID, PC.BUBBLE, PC.TWO_PHASE, PC.DEW, PC.VAPOUR


def three_point_level():
    """The interval-weights example as a whole call: working curve
    (300, 310, 330) of liquid points, main window 290 to 340, 6 wanted."""
    return vornel.refine([[[300.0, 1000.0], [310.0, 1100.0], [330.0, 1150.0]]],
                         target=6, window=(290.0, 340.0), phase_codes=(1, 1))


def test_weights_example_places_two_new_points_per_interval():
    lev = three_point_level().levels[0]
    h1, h2 = (310.0 - 300.0) / 3, (330.0 - 310.0) / 3
    # each new temperature is m x h + WT(i), bit for bit
    assert lev.temperature.tolist() == [300.0, 1 * h1 + 300.0, 2 * h1 + 300.0, 310.0,
                                        1 * h2 + 310.0, 2 * h2 + 310.0, 330.0]
    assert lev.source == [0, None, None, 1, None, None, 2]
    assert lev.origin == [Origin.INPUT, Origin.NEW, Origin.NEW, Origin.INPUT,
                          Origin.NEW, Origin.NEW, Origin.INPUT]
    assert lev.phase == [L] * 7
    assert all(isinstance(c, PC) for c in lev.phase)


def test_six_point_example(six_points):
    r = vornel.refine(six_points)
    lev = r.levels[0]
    assert len(lev) == 12
    # bubble point, then five two-phase points up to the vapour point at 380
    # (which the enthalpy key puts before the dew point), back down to the
    # dew point at 360 and a high reach point 10 above it.
    assert lev.temperature[0] == 310.0 and lev.temperature[-1] == 370.0
    assert lev.source == [0, 1, None, None, None, None, None, 5, None, None, 4, None]
    assert lev.origin[-1] is Origin.REACH
    assert lev.origin[2:7] == [Origin.NEW] * 5
    assert lev.phase == [L, B, T2, T2, T2, T2, T2, V, V, V, D, V]
    assert lev.kept == [0, 1, 4, 5]
    assert lev.screened == [2, 3]  # the near-duplicate and the point without temperature
    assert r.status.codes == (1, 0, 2, 0, 0, 0, 0, 0, 0, 0)
    assert (r.status.phase_change, r.status.second_fraction, r.status.second_size) == \
        (Coverage.EVERY, Coverage.NONE, SecondSize.NEGLIGIBLE)


def test_json_dict_table_and_level_objects_give_the_same_result(six_points):
    from_dict = vornel.refine(six_points)
    table = vornel.Table.from_dict(six_points)
    assert table.levels[0].bubble == 1 and table.levels[0].dew == 4  # 0-based rows
    from_table = vornel.refine(table)
    from_levels = vornel.refine(table.levels, 12, (300.0, 400.0), phase_codes=(3, 3))
    for other in (from_table, from_levels):
        assert other.levels[0].temperature.tolist() == from_dict.levels[0].temperature.tolist()
        assert other.levels[0].source == from_dict.levels[0].source
    assert vornel.Table.from_dict(table.to_dict()).to_dict() == table.to_dict()


def test_overrides_take_precedence_over_the_table(six_points):
    r = vornel.refine(six_points, target=4)
    assert len(r.levels[0]) == 5  # the working curve alone: 4 points and a reach point


def test_levels_are_unpacked_in_order_with_their_own_rows():
    base = [[300.0, 1000.0], [310.0, 1100.0], [330.0, 1150.0]]
    shifted = [[t, h + 500.0] for t, h in base]
    r = vornel.refine([base, shifted, base], target=6, window=(290.0, 340.0),
                      phase_codes=(1, 1))
    assert [len(l) for l in r.levels] == [7, 7, 7]
    assert r.raw["NOUT"].tolist() == [7, 7, 7, 0, 0]
    # IOUT holds global positions; source is the row within the level
    assert r.raw["IOUT"][7:14].tolist() == [4, 0, 0, 5, 0, 0, 6]
    assert r.levels[1].source == [0, None, None, 1, None, None, 2]
    assert r.levels[1].temperature[0] == 300.0


def test_no_levels_gives_the_empty_status():
    r = vornel.refine([], target=12, window=(300.0, 400.0))
    assert r.levels == []
    assert r.status.codes == (1, 1, 2, 0, 0, 0, 0, 0, 0, 0)


def level(y):
    return [[310.0, 1000.0, 0.0, y], [350.0, 2000.0, 0.0, 0.0]]


@pytest.mark.parametrize("levels, codes", [
    ([level(0.01), level(0.0)], (2, 0)),
    ([level(0.003), level(0.003)], (1, 2)),
    ([level(0.01), level(0.01)], (1, 1)),
])
def test_second_fraction_status(levels, codes):
    r = vornel.refine(levels, target=2, window=(300.0, 400.0))
    assert r.status.codes[1:3] == codes


def test_low_reach_point_is_decoded_as_reach():
    # reach target 280 lies more than 2 below the level's lowest in-window point
    r = vornel.refine([[[310.0, 1000.0], [330.0, 1400.0]]], target=2,
                      window=(300.0, 340.0), secondary=(280.0, 0.0))
    lev = r.levels[0]
    assert lev.origin[0] is Origin.REACH and lev.source[0] is None
    assert lev.temperature[0] == 310.0 + (280.0 - 310.0)


def random_table(rng):
    nlev = int(rng.integers(1, 6))
    levels = []
    for _ in range(nlev):
        n = int(rng.integers(2, 23))
        t = np.sort(rng.uniform(250.0, 450.0, n))
        t[rng.random(n) < 0.05] = 0.05
        h = np.cumsum(rng.uniform(-50.0, 800.0, n)) + rng.uniform(-5000.0, 5000.0)
        x = np.clip(rng.uniform(-0.5, 1.5, n), 0.0, 1.0)
        y = np.where(rng.random(n) < 0.3, rng.uniform(0.0, 0.02, n), 0.0)
        bub = int(rng.integers(0, n + 1))
        dew = int(rng.integers(0, n + 1))
        if rng.random() < 0.3 and bub:
            t[bub - 1] = t[dew - 1] - rng.uniform(0.0, 0.2) if dew else t[bub - 1]
        levels.append({"points": np.column_stack([t, h, x, y]).tolist(),
                       "bubble": bub, "dew": dew})
    lo = rng.uniform(240.0, 400.0)
    window = [lo, lo + rng.uniform(0.0, 150.0)]
    secondary = [rng.choice([0.0, rng.uniform(200.0, 500.0)]),
                 rng.choice([0.0, rng.uniform(200.0, 500.0)])]
    codes = [int(c) for c in rng.choice([1, 3, 5], 2)]
    return {"levels": levels, "target": int(rng.integers(0, 25)), "window": window,
            "secondary": secondary, "phase_codes": codes}


def oracle_call(table):
    levs = table["levels"]
    tin, hin, xin, yin = ([p[c] for lev in levs for p in lev["points"]] for c in range(4))
    twin = [table["window"][0], table["window"][1], table["secondary"][0], 0.0,
            table["secondary"][1]] + [0.0] * 5
    return oracle.qqpthxcurve(
        [len(levs), table["target"]] + table["phase_codes"], twin,
        [len(l["points"]) for l in levs], [l["bubble"] for l in levs],
        [l["dew"] for l in levs], tin, hin, xin, yin)


def test_library_agrees_bit_for_bit_with_an_independent_model():
    rng = np.random.default_rng(20261220)
    compared = 0
    for _ in range(400):
        table = random_table(rng)
        want = oracle_call(table)
        if oracle.qqpthxcurve.open_case:
            continue
        got = vornel.refine(table).raw
        tout, nout, iout, kout, istat = want
        assert got["NOUT"].tolist() == nout, table
        assert got["ISTAT"].tolist() == istat, table
        assert got["IOUT"].tolist() == iout, table
        assert got["KOUT"].tolist() == kout, table
        assert np.array_equal(got["TOUT"], np.array(tout), equal_nan=True), table
        compared += 1
    assert compared > 300  # the generator must mostly stay within the limits


def test_threads_calling_at_once_get_the_results_of_calls_made_one_at_a_time(tmp_path):
    # ctypes lets go of the GIL for the foreign call, so these threads really
    # are inside the library together: any storage that two calls shared
    # would show as a wrong result or a crash here. Every thread has inputs
    # of its own, so that a result taken from another thread's call differs.
    import threading
    calls = 300

    def workload(seed):
        rng = np.random.default_rng(seed)
        tables = [random_table(rng) for _ in range(8)]
        pressures = [tuple(rng.choice([0.0, rng.uniform(1e3, 1e7)]) for _ in range(3))
                     for _ in range(8)]
        groups = [(rng.standard_normal((6, int(rng.integers(1, 25)))) * 1e3).tolist()
                  for _ in range(8)]
        return tables, pressures, groups

    def run(seed, path, out):
        tables, pressures, groups = workload(seed)
        got = []
        with vornel.PsfWriter(path, name=f"thread {seed}") as psf:
            for i in range(calls):
                r = vornel.refine(tables[i % 8]).raw
                got.append([r[k].tobytes() for k in ("TOUT", "NOUT", "IOUT", "KOUT", "ISTAT")])
                got.append(vornel.pressure_levels(*pressures[i % 8]).tobytes())
                psf.header3(i, [float(i)])
                psf.table(31, groups[i % 8], allow_undefined=True)
        records = psf.records if path is None else path.read_text(encoding="latin-1")
        out[seed] = (got, records)

    # writers to memory and to files
    paths = {1: None, 2: None, 3: tmp_path / "three.psf", 4: tmp_path / "four.psf"}
    alone = {}
    for seed, path in paths.items():
        run(seed, path, alone)
    together = {}
    threads = [threading.Thread(target=run, args=(seed, path, together))
               for seed, path in paths.items()]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together.keys() == alone.keys()
    for seed in paths:
        assert together[seed][0] == alone[seed][0], f"thread {seed}: routine results"
        assert together[seed][1] == alone[seed][1], f"thread {seed}: written records"
