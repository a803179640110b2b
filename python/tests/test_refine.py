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
    table = vornel.table_from_dict(six_points)
    assert table.levels[0].bubble == 1 and table.levels[0].dew == 4  # 0-based rows
    from_table = vornel.refine(table)
    from_levels = vornel.refine(table.levels, 12, (300.0, 400.0), phase_codes=(3, 3))
    for other in (from_table, from_levels):
        assert other.levels[0].temperature.tolist() == from_dict.levels[0].temperature.tolist()
        assert other.levels[0].source == from_dict.levels[0].source
    as_dict = vornel.table_to_dict(table)
    assert vornel.table_to_dict(vornel.table_from_dict(as_dict)) == as_dict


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
    with pytest.warns(vornel.TableWarning, match="the table has no levels"):
        r = vornel.refine([], target=12, window=(300.0, 400.0), phase_codes=(1, 5))
    assert r.levels == []
    assert r.status.codes == (1, 1, 2, 0, 0, 0, 0, 0, 0, 0)


def level(y):
    return [[310.0, 1000.0, 0.0, y], [350.0, 2000.0, 0.0, 0.0]]


@pytest.mark.parametrize("levels, codes, words", [
    ([level(0.01), level(0.0)], (2, 0),
     ("some levels have a second fraction above 1e-6 kg/kg, others do not",
      "at least one input row has a second fraction above 0.005 kg/kg, but not every level "
      "has one above 1e-6 kg/kg")),
    ([level(0.003), level(0.003)], (1, 2),
     ("every level has a second fraction above 1e-6 kg/kg",
      "no input row has a second fraction above 0.005 kg/kg")),
    ([level(0.01), level(0.01)], (1, 1),
     ("every level has a second fraction above 1e-6 kg/kg",
      "at least one input row has a second fraction above 0.005 kg/kg, and every level "
      "has one above 1e-6 kg/kg")),
])
def test_second_fraction_status(levels, codes, words):
    r = vornel.refine(levels, target=2, window=(300.0, 400.0), phase_codes=(1, 5))
    assert r.status.codes[1:3] == codes
    assert r.status.meanings[1:] == words


def test_low_reach_point_is_decoded_as_reach():
    # reach target 280 lies more than 2 below the level's lowest in-window point
    r = vornel.refine([[[310.0, 1000.0], [330.0, 1400.0]]], target=2,
                      window=(300.0, 340.0), secondary=(280.0, 0.0), phase_codes=(1, 5))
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


# Random tables: some contradict themselves, which refine notes.
@pytest.mark.filterwarnings("ignore::vornel.TableWarning")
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


# Random tables: some contradict themselves, which refine notes.
@pytest.mark.filterwarnings("ignore::vornel.TableWarning")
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


def test_the_callers_levels_and_arrays_are_never_replaced_or_written(six_points):
    # A table of the caller's own arrays, refined twice: the same arrays,
    # holding the same values, before and after.
    mine = vornel.table_from_dict(six_points)
    levels = [vornel.Level(*(np.array(getattr(lev, c)) for c in
                             ("temperature", "enthalpy", "vapour", "second")),
                           bubble=lev.bubble, dew=lev.dew) for lev in mine.levels]
    ids = [[id(getattr(lev, c)) for c in ("temperature", "enthalpy", "vapour", "second")]
           for lev in levels]
    copies = [lev.points().copy() for lev in levels]
    table = vornel.Table(levels=levels, target=12, window=(300.0, 400.0), phase_codes=(3, 3))
    first = vornel.refine(table).raw["TOUT"].copy()
    assert np.array_equal(vornel.refine(table).raw["TOUT"], first, equal_nan=True)
    assert [[id(getattr(lev, c)) for c in ("temperature", "enthalpy", "vapour", "second")]
            for lev in levels] == ids
    for lev, was in zip(levels, copies):
        assert np.array_equal(lev.points(), was, equal_nan=True)


def test_a_loaded_table_follows_its_arrays_changed_in_place_or_replaced(six_points):
    # The reader's table is packed once; a value changed in place, or an
    # array the caller puts in its stead, is what the next call reads.
    table = vornel.table_from_dict(six_points)
    arrays = [id(table.levels[0].temperature)]
    before = vornel.refine(table).levels[0].temperature.tolist()
    table.levels[0].temperature[0] = 305.0
    moved = vornel.refine(table).levels[0].temperature.tolist()
    assert moved != before and moved[0] == 305.0
    table.levels[0].temperature = np.array(table.levels[0].temperature)
    table.levels[0].temperature[0] = 310.0
    again = vornel.refine(table).levels[0].temperature.tolist()
    assert again == before
    assert id(table.levels[0].temperature) != arrays[0]   # the caller's new array stays
    assert table.levels[0].temperature[0] == 310.0


def test_a_refined_level_carries_its_levels_pressure():
    pts = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]
    with pytest.warns(vornel.TableWarning, match="level 3: the routine returns no point"):
        r = vornel.refine({"target": 4, "window": [300.0, 400.0], "phase_codes": [1, 1],
                           "levels": [{"pressure": 1e6, "points": pts}, {"points": pts},
                                      {"pressure": 99999.99999999999, "points": []}]})
    assert [lev.pressure for lev in r.levels] == [1e6, None, 99999.99999999999]
    assert [lev.pressure for lev in r.table.levels] == [1e6, None, 99999.99999999999]


def test_numpy_scalars_and_0d_arrays_are_the_numbers_they_hold():
    pts = [[[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]]
    plain = vornel.refine(pts, 6, (300.0, 400.0), phase_codes=(1, 5)).raw
    for target, window, codes in [
            (np.array(6), (np.array(300.0), np.array(400.0)), (np.array(1), np.array(5))),
            (np.int32(6), np.array([300.0, 400.0]), (np.int64(1), np.int8(5))),
            (np.float32(6.0), (np.float64(300.0), 400), (1.0, np.array(5.0)))]:
        got = vornel.refine(pts, target, window, phase_codes=codes).raw
        for k in plain:
            assert np.array_equal(got[k], plain[k], equal_nan=True), (k, target)
    assert list(vornel.pressure_levels(1e6, np.array(1e5))) == \
        list(vornel.pressure_levels(1e6, 1e5))
    assert list(vornel.pressure_levels(np.float32(1e6), 1e5, fixed=np.array(3))) == \
        list(vornel.pressure_levels(float(np.float32(1e6)), 1e5, fixed=3))


def test_numpy_numbers_are_taken_inside_lists_of_points_and_levels():
    # Inside the rows of a level, as a list or a JSON-style dict, and for a
    # level's bubble, dew and pressure.
    rows = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0], [350.0, 2500.0, 1.0, 0.0]]
    as_numpy = [[np.array(rows[0][0]), np.float32(1000.0), np.array(0.0), np.int64(0)],
                [np.float64(330.0), np.array(1400.0), 0.0, np.array(0)], rows[2]]
    plain = vornel.refine({"target": 6, "window": [300.0, 400.0], "phase_codes": [3, 3],
                           "levels": [{"pressure": 1e6, "bubble": 2, "points": rows}]})
    for level in ({"pressure": np.array(1e6), "bubble": np.array(2), "points": as_numpy},
                  {"pressure": np.float64(1e6), "bubble": np.int32(2), "points": as_numpy}):
        got = vornel.refine({"target": np.array(6), "window": [np.array(300.0), np.float32(400.0)],
                             "phase_codes": [np.array(3), 3], "levels": [level]})
        assert got.levels[0].pressure == 1e6
        for k in plain.raw:
            assert np.array_equal(got.raw[k], plain.raw[k], equal_nan=True), k
    listed = vornel.refine([as_numpy], 6, (300.0, 400.0), phase_codes=(3, 3)).raw
    bare = vornel.refine([rows], 6, (300.0, 400.0), phase_codes=(3, 3)).raw
    assert all(np.array_equal(listed[k], bare[k], equal_nan=True) for k in bare)


PT2 = [[310.0, 1000.0, 0.0, 0.0], [330.0, 1400.0, 0.0, 0.0]]


@pytest.mark.parametrize("levels, word", [
    # A masked row has no meaning to the routine: refused, not read.
    ([np.ma.masked_array(PT2, mask=[[0, 0, 0, 0], [1, 0, 0, 0]])],
     "^level 1: points is a masked array; refine takes every row"),
    ([vornel.Level(np.ma.masked_array([310.0, 330.0], mask=[0, 1]), np.array([1e3, 1.4e3]),
                   np.zeros(2), np.zeros(2))],
     "^level 1: temperature is a masked array; refine takes every row"),
    ([[[310.0, 1000.0, 0.0, 0.0], [np.ma.masked, 1400.0, 0.0, 0.0]]],
     "^level 1, point 2: temperature must be a number, got a masked value$"),
])
def test_masked_values_are_refused(levels, word):
    with pytest.raises(ValueError, match=word):
        vornel.refine(levels, 4, (300.0, 400.0), phase_codes=(1, 5))


@pytest.mark.parametrize("name, word", [
    ("a\x00b", "^name: character 2 is not printable ASCII; a stream name takes printable ASCII"),
    ("x" * 41, "^name has 41 characters; a stream name holds at most 40 characters$"),
    ("caf\u00e9", "^name: character 4 is not printable ASCII"),
])
def test_a_tables_name_is_held_to_what_a_header_record_takes(name, word):
    table = vornel.Table(levels=[vornel.Level.from_points(PT2)], target=4,
                         window=(300.0, 400.0), phase_codes=(1, 5), name=name)
    with pytest.raises(ValueError, match=word):
        vornel.refine(table)
    with pytest.raises(ValueError, match='"' + word.lstrip("^").replace("name", "name\"", 1)):
        vornel.table_from_dict(dict(vornel.table_to_dict(table), name=name))


def test_phase_codes_are_stated_by_every_way_in():
    # No default guesses whether the stream changes phase.
    with pytest.raises(TypeError, match="phase_codes"):
        vornel.Table(levels=[], target=4, window=(300.0, 400.0))
    with pytest.raises(ValueError, match='the field "phase_codes" is missing'):
        vornel.table_from_dict({"target": 4, "window": [300.0, 400.0], "levels": []})
    with pytest.raises(ValueError, match="^phase_codes: required"):
        vornel.refine([PT2], 4, (300.0, 400.0))


@pytest.mark.parametrize("make", [
    lambda t, h: vornel.Level(t.astype(np.int64), h.astype(np.int32), np.zeros(3, np.uint8),
                              np.zeros(3, np.int16), bubble=np.int64(1)),
    lambda t, h: vornel.Level(t[::-1].copy()[::-1], h, np.zeros(3), np.zeros(3), bubble=1.0),
    lambda t, h: vornel.Level.from_points(np.column_stack([t, h]), bubble=1),
])
def test_levels_of_any_numeric_arrays_are_packed_as_doubles(make):
    # Integer columns, a strided view, a bubble row as a numpy integer or a
    # whole real: the same call as plain float64 columns.
    t, h = np.array([300.0, 310.0, 330.0]), np.array([1000.0, 1100.0, 1150.0])
    plain = vornel.Level(t, h, np.zeros(3), np.zeros(3), bubble=1)
    args = dict(target=6, window=(290.0, 340.0), phase_codes=(1, 1))
    want = vornel.refine([plain, plain], **args).raw
    got = vornel.refine([make(t, h), plain], **args).raw
    for k in want:
        assert np.array_equal(got[k], want[k], equal_nan=True), k


@pytest.mark.parametrize("duplicate", [
    lambda t: __import__("copy").deepcopy(t),
    lambda t: __import__("pickle").loads(__import__("pickle").dumps(t)),
])
def test_a_copied_loaded_table_reads_its_own_arrays(six_points, duplicate):
    # The copy's arrays are copies: a call on it reads them, not the block
    # of the table it was copied from (which may be gone).
    import gc
    table = vornel.table_from_dict(six_points)
    want = vornel.refine(table).levels[0].temperature.tolist()
    copy = duplicate(table)
    del table
    gc.collect()
    assert vornel.refine(copy).levels[0].temperature.tolist() == want
    copy.levels[0].temperature[0] = 305.0
    assert vornel.refine(copy).levels[0].temperature[0] == 305.0


def test_the_old_spellings_still_work_and_say_they_are_deprecated(six_points):
    # refine's first parameter was called levels, and the table class had
    # the JSON methods; callers of either get the same result and a warning.
    expect = vornel.refine(six_points).levels[0].temperature.tolist()
    with pytest.warns(DeprecationWarning, match="table="):
        assert vornel.refine(levels=six_points).levels[0].temperature.tolist() == expect
    assert vornel.refine(table=six_points).levels[0].temperature.tolist() == expect
    with pytest.warns(DeprecationWarning, match="vornel.table_from_dict"):
        table = vornel.Table.from_dict(six_points)
    with pytest.warns(DeprecationWarning, match="vornel.table_to_dict"):
        assert table.to_dict() == vornel.table_to_dict(table)
    with pytest.raises(TypeError, match="once"):
        vornel.refine(six_points, levels=six_points)
    with pytest.raises(TypeError, match="needs the table"):
        vornel.refine()


def test_the_table_classes_know_no_file_format():
    # The JSON format reads tables into the classes and writes them out;
    # the classes' module imports nothing of it.
    import ast
    import pathlib
    import vornel._table
    source = pathlib.Path(vornel._table.__file__).read_text(encoding="utf-8")
    imported = {n.module for n in ast.walk(ast.parse(source)) if isinstance(n, ast.ImportFrom)}
    imported |= {a.name for n in ast.walk(ast.parse(source)) if isinstance(n, ast.Import)
                 for a in n.names}
    assert not any("json" in (m or "") for m in imported), imported
