"""The research engine (engine.py): its line protocol end to end, over the
built engine library and the test kit's synthetic CD imported as a player's
CD is; the checks on every request; its paced clock; and its names for
legacy memory against the engine's own.

Run by ctest as `python3 -B -m unittest discover`, with:
  OSTVAR_TEST_ENGINE_SCRIPT   the engine.py to run
  OSTVAR_TEST_LIBRARY         the built libostvar_engine.so
  OSTVAR_TEST_OVTOOL          ovtool (writes the synthetic CD)
  OSTVAR_TEST_OSTVAR          ostvar (imports it), optional: without it the
                              CD folder itself is the data folder
  OSTVAR_TEST_SOURCE_DIR      the source tree (for ov-core/state/)
"""

import gc
import importlib.util
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.environ.get("OSTVAR_TEST_ENGINE_SCRIPT", "")
LIBRARY = os.environ.get("OSTVAR_TEST_LIBRARY", "")
OVTOOL = os.environ.get("OSTVAR_TEST_OVTOOL", "")
OSTVAR = os.environ.get("OSTVAR_TEST_OSTVAR", "")
SOURCE_DIR = os.environ.get("OSTVAR_TEST_SOURCE_DIR", "")
DIGEST = re.compile(r"^[0-9a-f]{64}$")
GUARD_SECONDS = 120  # a stuck engine fails the test instead of hanging it


def load_engine_module():
    spec = importlib.util.spec_from_file_location("research_engine", SCRIPT)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


engine = load_engine_module()


class Interpreter:
    """engine.py as the application starts it, spoken to line by line."""

    def __init__(self, data_dir, library=None, extra_env=None):
        env = {"PATH": "/usr/bin:/bin", "PYTHONDONTWRITEBYTECODE": "1"}
        if library is not False:
            env["OSTVAR_ENGINE_LIBRARY"] = library or LIBRARY
        if data_dir is not None:
            env["OSTVAR_DATA_DIR"] = data_dir
        env.update(extra_env or {})
        self.process = subprocess.Popen([sys.executable, "-I", "-B", "-u", SCRIPT], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        cwd=os.path.dirname(SCRIPT), env=env)

    def line(self):
        text = self.process.stdout.readline()
        if not text:
            raise AssertionError("the engine ended: " + self.process.stderr.read().decode("utf-8", "replace"))
        return json.loads(text)

    def send_raw(self, data):
        self.process.stdin.write(data)
        self.process.stdin.flush()
        return self.line()

    def ask(self, message):
        return self.send_raw(json.dumps(message).encode("utf-8") + b"\n")

    def result(self, action, **fields):
        reply = self.ask(dict(action=action, id=action, **fields))
        if not reply.get("ok"):
            raise AssertionError(f"{action}: {reply}")
        return reply["result"]

    def close(self):
        self.process.stdin.close()
        status = self.process.wait(timeout=GUARD_SECONDS)
        self.process.stdout.close()
        self.process.stderr.close()
        return status


def make_data_folder(work):
    """The synthetic CD imported into work/data as a player's CD is; its installed folder."""
    cd = os.path.join(work, "cd")
    resources = os.path.join(work, "resources")
    subprocess.run([OVTOOL, "mkcd", cd, "--import", os.path.join(resources, "player")], check=True,
                   stdout=subprocess.DEVNULL, timeout=GUARD_SECONDS)
    if not OSTVAR:
        return cd
    env = dict(os.environ, OSTVAR_RESOURCES=resources, QT_QPA_PLATFORM="offscreen")
    subprocess.run([OSTVAR, "--import-only", cd, "--data-dir", os.path.join(work, "data")], check=True, env=env,
                   stdout=subprocess.DEVNULL, timeout=GUARD_SECONDS)
    return os.path.join(work, "data", "Dados")


@unittest.skipUnless(SCRIPT and LIBRARY and OVTOOL, "needs the built engine library and ovtool")
class Protocol(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="research-engine-")
        cls.data = make_data_folder(cls.work)
        cls.engine = Interpreter(cls.data)

    @classmethod
    def tearDownClass(cls):
        cls.engine.close()
        shutil.rmtree(cls.work, ignore_errors=True)

    def test_init_names_the_fourteen_actions(self):
        self.assertEqual(self.engine.result("init")["actions"],
                         ["init", "reset", "select", "order", "pause", "play", "speed", "step", "pump", "state",
                          "economy", "combat", "interact", "playback"])

    def test_init_opens_the_first_stage_at_frame_zero(self):
        described = self.engine.result("reset")
        self.assertEqual(described["stage"], "MONDE01.ETA")
        self.assertEqual(described["frame"], 0)
        self.assertEqual(described["protocol"], 1)
        self.assertFalse(described["running"])
        self.assertEqual(self.engine.result("init")["stage"], "MONDE01.ETA")

    def test_frames_advance_deterministically_and_reset_returns_to_the_start(self):
        self.engine.result("reset")
        start = self.engine.result("state")
        self.assertEqual(start["frame"], 0)
        self.assertRegex(start["digest"], DIGEST)
        stepped = self.engine.result("step", frames=12)
        self.assertEqual(stepped["frame"], 12)
        self.assertNotEqual(stepped["digest"], start["digest"])
        later = self.engine.result("state")
        self.assertEqual((later["frame"], later["digest"]), (12, stepped["digest"]))
        self.assertGreater(later["ticks"], start["ticks"])
        self.engine.result("reset")
        again = self.engine.result("state")
        self.assertEqual((again["frame"], again["digest"]), (0, start["digest"]))
        self.assertEqual(self.engine.result("step", frames=12)["digest"], stepped["digest"])
        frame = self.engine.result("playback", operation="frame")
        self.assertEqual(frame, {"frame": 12, "digest": stepped["digest"]})

    def test_state_economy_and_combat_read_the_stage(self):
        self.engine.result("reset")
        state = self.engine.result("state")
        self.assertEqual([p["player"] for p in state["players"]], [0, 1, 2, 3])
        self.assertEqual(sum(p["local"] for p in state["players"]), 1)
        self.assertGreater(sum(p["units"] for p in state["players"]), 0)
        economy = self.engine.result("economy")
        self.assertEqual(len(economy["players"]), 4)
        for player in economy["players"]:
            self.assertEqual([s["resource"] for s in player["stocks"]], [0, 1, 2])
            self.assertEqual(player["structureTotal"], sum(s["count"] for s in player["structures"]))
        combat = self.engine.result("combat")
        self.assertGreater(combat["units"], 0)
        self.assertEqual(combat["units"], sum(g["count"] for g in combat["groups"]))
        for group in combat["groups"]:
            self.assertEqual(group["typeName"], engine.UNIT_TYPES[group["type"]])
            self.assertEqual(group["stateName"], engine.UNIT_STATES[group["state"]])
            self.assertNotEqual(group["state"], 0)
        # The players' unit counters and the unit table agree: a player's
        # counter leaves out dying units and type 5.
        for player in state["players"]:
            counted = sum(g["count"] for g in combat["groups"]
                          if g["owner"] == player["player"] and g["stateName"] != "Dying" and g["type"] != 5)
            self.assertEqual(player["units"], counted, player)
        # And the players' structure counters, the structure table (walls,
        # gates and type 17 left out).
        for player, stocks in zip(state["players"], economy["players"]):
            counted = sum(s["count"] for s in stocks["structures"] if s["type"] not in (9, 12, 17))
            self.assertEqual(player["structures"], counted, player)
        self.assertGreater(sum(p["structureTotal"] for p in economy["players"]), 0)

    def test_the_stage_starts_as_the_applications_live_game_starts_it(self):
        self.engine.result("reset")
        live = subprocess.run([OVTOOL, "live", self.data, "--stage", "MONDE01.ETA", "--frames", "0"], check=True,
                              capture_output=True, text=True, timeout=GUARD_SECONDS).stdout.split()
        self.assertEqual(live[:2], ["frame", "0"])
        self.assertEqual(self.engine.result("state")["digest"], live[live.index("sha256") + 1])

    def test_a_selection_and_an_order_move_the_units(self):
        # The player's units stand on cells 8 to 14 of a view of 32-pixel cells.
        self.engine.result("reset")
        self.engine.result("select", x=240, y=240, x1=470, y1=470)
        self.engine.result("step", frames=4)
        selected = self.engine.result("state")["input"]["orders"]
        self.assertGreaterEqual(selected, 1)
        self.engine.result("order", x=600, y=300)
        self.engine.result("step", frames=10)
        self.assertGreater(self.engine.result("state")["input"]["orders"], selected)
        moving = [g for g in self.engine.result("combat")["groups"] if g["stateName"] == "Moving"]
        self.assertTrue(moving, "no unit walks after the order")
        self.assertEqual({g["owner"] for g in moving}, {0})

    def test_input_is_queued_for_its_frames_and_reaches_the_world(self):
        self.engine.result("reset")
        queued = self.engine.result("select", x=0, y=0, x1=799, y1=599)
        self.assertEqual((queued["queued"], queued["dueFrame"]), (4, 1))
        self.assertEqual(self.engine.result("order", x=420, y=300)["pending"], 6)
        held = self.engine.result("interact", events=[{"kind": "key down", "key": 16, "after": 3},
                                                      {"kind": "move", "x": 5, "y": 6, "after": 3}])
        self.assertEqual(held["pending"], 8)
        self.engine.result("step", frames=2)
        self.assertEqual(self.engine.result("state")["input"]["pending"], 3)  # the button's release, the key, the move
        self.engine.result("step", frames=3)
        state = self.engine.result("state")
        self.assertEqual(state["input"]["pending"], 0)
        self.assertEqual(state["input"]["held"], [16])
        self.assertEqual(state["input"]["cursor"], [5, 6])
        self.assertGreater(state["input"]["playerEvents"], 0)
        # The same input on the same start gives the same world; none, another.
        self.engine.result("reset")
        self.engine.result("step", frames=5)
        self.assertNotEqual(self.engine.result("state")["digest"], state["digest"])

    def test_input_beyond_what_a_frame_takes_is_refused_in_words_and_the_world_goes_on(self):
        self.engine.result("reset")
        # 128 requests of 256 clicks, a move and a press each, are the 65,536
        # window messages one frame's input step takes.
        clicks = [{"kind": "left down", "x": 400, "y": 300}] * 256
        requests = 128
        for number in range(requests):
            self.assertEqual(self.engine.result("interact", events=clicks)["dueFrame"], 1, number)
        reply = self.engine.ask({"action": "interact", "id": "over", "events": clicks})
        self.assertFalse(reply["ok"])
        self.assertEqual(reply["id"], "over")
        self.assertIn("these 256 events are 512 window messages and 65536 wait already, more than the 65536 the "
                      "queue holds (what one frame takes): nothing was queued", reply["error"])
        self.assertEqual(self.engine.result("state")["input"]["pending"], requests * 256)
        # The frame takes all that waits, and the world goes on.
        self.assertEqual(self.engine.result("step", frames=2)["frame"], 2)
        state = self.engine.result("state")
        self.assertIsNone(state["stopped"])
        self.assertEqual(state["input"]["pending"], 0)
        self.assertEqual(self.engine.result("interact", events=clicks)["dueFrame"], 3)
        # Spread over frames, the queue's bound holds across them too.
        keys = [{"kind": "key down", "key": 65, "after": n % 1001} for n in range(256)]
        while True:
            reply = self.engine.ask({"action": "interact", "events": keys})
            if not reply["ok"]:
                break
        self.assertIn("more than the 65536 the queue holds", reply["error"])
        self.assertEqual(self.engine.result("step", frames=1)["frame"], 3)

    def test_queuing_costs_what_is_queued_not_what_waits(self):
        # The calls one request makes, with nothing waiting and with 60
        # requests' events waiting: the same.
        local = engine.Engine(LIBRARY, self.data)
        try:
            request = {"action": "interact", "events": [{"kind": "move", "x": 1 + n, "y": 2, "after": n % 7}
                                                        for n in range(256)]}
            local.handle({"action": "init"})

            def calls():
                count = [0]

                def counted(frame, event, argument):
                    if event in ("call", "c_call"):
                        count[0] += 1
                gc.disable()
                sys.setprofile(counted)
                try:
                    reply = local.handle(request)
                finally:
                    sys.setprofile(None)
                    gc.enable()
                self.assertTrue(reply["ok"], reply)
                return count[0]
            first = calls()
            for _ in range(60):
                local.handle(request)
            self.assertEqual(calls(), first)
        finally:
            local.close()

    def test_play_pause_speed_and_pump(self):
        self.engine.result("reset")
        self.assertEqual(self.engine.result("pump")["advanced"], 0)  # paused: nothing is owed
        self.assertTrue(self.engine.result("play")["running"])
        self.assertEqual(self.engine.result("speed", speed=4)["speed"], 4)
        self.assertEqual(self.engine.result("playback", operation="phase")["phase"], "running")
        self.assertFalse(self.engine.result("pause")["running"])
        self.assertEqual(self.engine.result("pump", limit=5)["advanced"], 0)

    def test_memory_reads_of_the_engines_own_world(self):
        self.engine.result("reset")
        state = self.engine.result("state")
        read = self.engine.result("playback", operation="read", address=hex(engine.MemoryMap.kFrameCounter), size=4)
        self.assertEqual(int.from_bytes(bytes.fromhex(read["read_hex"]), "little"), state["counter"])
        reply = self.engine.ask({"action": "playback", "id": 1, "operation": "read", "address": "0x10", "size": 4})
        self.assertFalse(reply["ok"])
        self.assertIn("not in one region", reply["error"])

    def test_every_reply_carries_the_requests_id(self):
        for identifier in ["a", 7, 2.5, None, {"n": [1, 2]}, [1], True]:
            reply = self.engine.ask({"action": "playback", "operation": "phase", "id": identifier})
            self.assertTrue(reply["ok"])
            self.assertEqual(reply["id"], identifier)
            self.assertEqual(reply["action"], "playback")
        reply = self.engine.ask({"action": "playback", "operation": "phase"})
        self.assertNotIn("id", reply)

    def test_refused_requests_say_why_with_their_id(self):
        cases = [
            ({"action": "eval", "code": "1"}, "unknown action \"eval\""),
            ({"action": None}, "unknown action null"),
            ({"action": "step", "frames": 0}, "\"frames\" must be a whole number from 1 to 600"),
            ({"action": "step", "frames": 601}, "\"frames\""),
            ({"action": "step", "frames": "5"}, "\"frames\""),
            ({"action": "step", "frames": True}, "\"frames\""),
            ({"action": "step", "frames": 2.0}, "\"frames\""),
            ({"action": "init", "library": "/tmp/evil.so"}, "\"init\" has no field \"library\""),
            ({"action": "reset", "stage": "../../etc/passwd"}, "\"reset\" has no field \"stage\""),
            ({"action": "select", "x": 800, "y": 0}, "\"x\" must be a whole number from 0 to 799"),
            ({"action": "select", "x": 1, "y": 1, "x1": 5}, "needs both \"x1\" and \"y1\""),
            ({"action": "order", "x": 1}, "\"order\" needs \"y\""),
            ({"action": "order", "x": 1, "y": 2, "right": 1}, "\"right\" must be true or false"),
            ({"action": "speed", "speed": 3}, "\"speed\" must be one of 0.5, 1, 2, 4"),
            ({"action": "interact", "events": []}, "\"events\" must be a list of 1 to 256 events"),
            ({"action": "interact", "events": [{"kind": "click", "x": 1, "y": 1}]}, "\"events[0].kind\""),
            ({"action": "interact", "events": [{"kind": "key down", "key": 300}]}, "\"events[0].key\""),
            ({"action": "interact", "events": [{"kind": "move", "x": 1}]}, "\"events[0].y\" is missing"),
            ({"action": "interact", "events": [{"kind": "move", "x": 1, "y": 1, "path": "/x"}]}, "unknown field"),
            ({"action": "playback", "operation": "exec"}, "\"operation\" must be one of"),
            ({"action": "playback", "operation": "test-b-gesture", "gesture": {}}, "\"operation\""),
            ({"action": "playback", "operation": "read", "address": "0x", "size": 4}, "\"address\""),
            ({"action": "playback", "operation": "read", "address": "-1", "size": 4}, "\"address\""),
            ({"action": "playback", "operation": "read", "address": "0x1F", "size": 257}, "\"size\""),
            ({"action": "playback", "operation": "read", "address": "4294967296", "size": 1}, "32 bits"),
            ({"action": "pump", "limit": 0}, "\"limit\""),
        ]
        for number, (message, words) in enumerate(cases):
            reply = self.engine.ask(dict(message, id=number))
            self.assertEqual(reply["id"], number, message)
            self.assertFalse(reply["ok"], message)
            self.assertIn(words, reply["error"], message)
            self.assertNotIn("result", reply)
        self.assertFalse(os.path.exists("/tmp/evil.so"))

    def test_lines_that_are_not_requests(self):
        cases = [
            (b"not json\n", "the request is not JSON"),
            (b"\xff\xfe{}\n", "not UTF-8"),
            (b"[1, 2]\n", "a request is a JSON object"),
            (b'{"action": "step", "frames": NaN}\n', "NaN"),
            (b'{"action": "speed", "speed": 1e999}\n', "too large for a double"),
            # A number longer than any field takes, said in words (not Python's advice on its own limit).
            (b'{"action": "step", "frames": ' + b"9" * 5000 + b"}\n",
             "o pedido traz um número inteiro de 5000 algarismos; nenhum campo aceita mais de 20"),
            (b'{"action": "step", "frames": -' + b"9" * 21 + b"}\n", "um número inteiro de 21 algarismos"),
            (b"[" * 100000 + b"]" * 100000 + b"\n", "nested too deeply"),
            (b'{"action": "state", "x": "' + b"a" * (2 << 20) + b'"}\n', "longer than"),
            # Half a character: the engine answers, never dies writing it back.
            (b'{"id": "\\ud800", "action": "pause"}\n', "lone surrogate"),
            (b'{"action": "\\udfff"}\n', "lone surrogate"),
            (b'{"action": "step", "x": {"\\udc00": [1]}}\n', "lone surrogate"),
        ]
        for line, words in cases:
            reply = self.engine.send_raw(line)
            self.assertFalse(reply["ok"], line[:40])
            self.assertIn(words, reply["error"], line[:40])
            self.assertNotIn("sys.", reply["error"], line[:40])
        # The engine goes on; blank lines are skipped.
        self.assertEqual(self.engine.send_raw(b"\n\n" + b'{"action":"init","id":"after"}\n')["id"], "after")


@unittest.skipUnless(SCRIPT and LIBRARY and OVTOOL, "needs the built engine library and ovtool")
class Settings(unittest.TestCase):
    """Where the engine's library and data come from, and data it refuses."""

    @classmethod
    def setUpClass(cls):
        cls.work = tempfile.mkdtemp(prefix="research-settings-")
        cls.cd = os.path.join(cls.work, "cd")
        subprocess.run([OVTOOL, "mkcd", cls.cd], check=True, stdout=subprocess.DEVNULL, timeout=GUARD_SECONDS)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work, ignore_errors=True)

    def failure(self, data_dir, library=None):
        interpreter = Interpreter(data_dir, library)
        try:
            reply = interpreter.ask({"action": "init", "id": 1})
            self.assertFalse(reply["ok"])
            self.assertEqual(reply["id"], 1)
            # It goes on answering.
            self.assertEqual(interpreter.ask({"action": "pause", "id": 2})["id"], 2)
            return reply["error"]
        finally:
            self.assertEqual(interpreter.close(), 0)

    def test_settings_come_from_the_environment(self):
        self.assertIn("OSTVAR_DATA_DIR is not set", self.failure(None))
        self.assertIn("OSTVAR_ENGINE_LIBRARY is not set", self.failure(self.cd, library=False))
        self.assertIn("not an absolute path", self.failure("cd"))
        self.assertIn("cannot be loaded", self.failure(self.cd, library="/nonexistent/libostvar_engine.so"))

    def test_bad_data_is_named(self):
        broken = os.path.join(self.work, "broken")
        shutil.copytree(self.cd, broken, symlinks=True)
        # The stage file is a link: refused, as is a folder, a pipe or an empty file in its place.
        stage = os.path.join(broken, "WORLD", "MONDE01.ETA")
        os.rename(stage, stage + ".real")
        os.symlink(stage + ".real", stage)
        self.assertIn("MONDE01.ETA: cannot be opened", self.failure(broken))
        os.remove(stage)
        os.mkfifo(stage)
        self.assertIn("MONDE01.ETA: not a regular file", self.failure(broken))
        os.remove(stage)
        open(stage, "wb").close()
        self.assertIn("MONDE01.ETA: empty", self.failure(broken))
        os.remove(os.path.join(broken, "INSTALHD", "OSTVAR.RUL"))
        self.assertIn("OSTVAR.RUL: missing", self.failure(broken))
        empty = os.path.join(self.work, "empty")
        os.makedirs(os.path.join(empty, "WORLD"))
        open(os.path.join(empty, "WORLD", "notes.txt"), "w").close()
        self.assertIn("no stage file", self.failure(empty))

    def test_the_cd_folder_itself_plays_too(self):
        interpreter = Interpreter(self.cd)
        try:
            self.assertEqual(interpreter.result("init")["stage"], "MONDE01.ETA")
        finally:
            self.assertEqual(interpreter.close(), 0)


class Requests(unittest.TestCase):
    """The checks on requests, before any engine library is needed."""

    def setUp(self):
        self.engine = engine.Engine("", "")

    def test_valid_requests_reach_the_world_only_through_the_environment(self):
        reply = self.engine.handle({"action": "state", "id": 3})
        self.assertEqual(reply, {"id": 3, "action": "state", "ok": False,
                                 "error": "OSTVAR_ENGINE_LIBRARY is not set: the application names it when it starts "
                                          "the engine"})

    def test_speed_needs_no_world(self):
        self.assertEqual(self.engine.handle({"action": "speed", "speed": 0.5})["result"],
                         {"speed": 0.5, "running": False})

    def test_each_action_has_its_handler_and_only_those_exist(self):
        self.assertEqual(list(self.engine.actions), ["init", "reset", "select", "order", "pause", "play", "speed",
                                                     "step", "pump", "state", "economy", "combat", "interact",
                                                     "playback"])
        for name in ("__init__", "handle", "_open", "close", "describe"):
            self.assertIn("unknown action", self.engine.handle({"action": name})["error"])

    def test_a_reply_that_cannot_be_written_is_an_error_line(self):
        import io
        for reply in ({"id": 1, "result": float("nan")}, {"id": "\ud800", "ok": True}):
            sink = io.StringIO()
            engine.emit(sink, reply)
            line = json.loads(sink.getvalue())
            self.assertFalse(line["ok"])
            self.assertIn("cannot be written as JSON", line["error"])
            sink.getvalue().encode("utf-8")

    def test_a_fault_of_the_script_is_an_error_reply(self):
        def broken():
            raise KeyError("x")
        self.engine.actions["pause"] = engine.Action(broken)
        stderr, sys.stderr = sys.stderr, open(os.devnull, "w")
        try:
            reply = self.engine.handle({"action": "pause", "id": 1})
        finally:
            sys.stderr.close()
            sys.stderr = stderr
        self.assertEqual(reply["id"], 1)
        self.assertIn("internal error in \"pause\": KeyError", reply["error"])


class Pacing(unittest.TestCase):
    """The paced clock, on a clock of the test's."""

    def test_frames_owed_at_each_speed(self):
        now = [100.0]
        pacer = engine.Pacer(lambda: now[0])
        self.assertEqual(pacer.due(60), 0)  # paused
        pacer.play()
        cases = [(0.5, 1.0, 15), (1, 1.0, 30), (2, 0.5, 30), (4, 0.25, 30), (1, 0.02, 0)]
        for speed, seconds, frames in cases:
            pacer.set_speed(speed)
            now[0] += seconds
            self.assertEqual(pacer.due(600), frames, (speed, seconds))
        now[0] += 0.05
        self.assertEqual(pacer.due(600), 2)  # the 0.02 s before and these 0.05 s: 2.1 frames
        now[0] += 10
        self.assertEqual(pacer.due(60), 60)  # a backlog beyond the limit is forgiven
        self.assertEqual(pacer.due(60), 0)
        pacer.pause()
        now[0] += 10
        self.assertEqual(pacer.due(60), 0)


def header_constants(path, namespace=None):
    """`inline constexpr ... kName{offset}` or `= value` of a header, within one namespace when given."""
    with open(path, encoding="utf-8") as header:
        text = header.read()
    if namespace:
        start = text.index(f"namespace {namespace} {{")
        text = text[start:text.index(f"}}  // namespace {namespace}", start)]
    values = {}
    for name, value in re.findall(r"inline constexpr [^=;{]*?\b(k\w+)\s*(?:=\s*|\{)(0x[0-9A-Fa-f]+|\d+)", text):
        values.setdefault(name, int(value, 0))
    # Addresses the engine shares with the host bridge are defined in common/
    # and named again here: `kName = ov_common::session_addresses::kOther`.
    shared = re.findall(r"inline constexpr [^=;{]*?\b(k\w+)\s*=\s*ov_common::session_addresses::(k\w+)\s*;", text)
    if shared:
        common = header_constants(os.path.join(SOURCE_DIR, "common", "session_addresses.hpp"),
                                  "ov_common::session_addresses")
        for name, other in shared:
            values.setdefault(name, common[other])
    return values


def header_enum(path, name):
    with open(path, encoding="utf-8") as header:
        text = header.read()
    start = text.index(f"enum class {name} ")
    body = text[text.index("{", start) + 1:text.index("};", start)]
    return {int(value, 0): entry
            for entry, value in re.findall(r"^\s*(\w+)\s*=\s*(0x[0-9A-Fa-f]+|\d+)", body, re.MULTILINE)}


@unittest.skipUnless(SOURCE_DIR, "needs the source tree")
class LegacyNames(unittest.TestCase):
    """engine.py names legacy memory as the engine does."""

    def state_header(self, name):
        return os.path.join(SOURCE_DIR, "ov-core", "state", name)

    def check(self, table, values):
        names = [name for name in vars(table) if not name.startswith("_")]
        self.assertTrue(names)
        for name in names:
            self.assertIn(name, values, f"{table.__name__}.{name}")
            self.assertEqual(getattr(table, name), values[name], f"{table.__name__}.{name}")

    def test_addresses_and_record_fields(self):
        self.check(engine.MemoryMap, header_constants(self.state_header("memory_map.hpp"), "ov_core::memory_map"))
        self.check(engine.UnitRecord, header_constants(self.state_header("unit_record.hpp"), "ov_core::unit"))
        self.check(engine.StructureRecord,
                   header_constants(self.state_header("structure_record.hpp"), "ov_core::structure"))

    def test_interface_values_and_window_messages(self):
        with open(os.path.join(SOURCE_DIR, "ov-ffi", "include", "ostvar_engine.h"), encoding="utf-8") as header:
            defines = {name: int(value, 0) for name, value in
                       re.findall(r"^#define (OV_\w+) (0x[0-9A-Fa-f]+|\d+)u", header.read(), re.MULTILINE)}
        for name in engine.INTERFACE_DEFINES:
            self.assertEqual(getattr(engine, name), defines[name], name)
        messages = header_enum(os.path.join(SOURCE_DIR, "common", "input_codes.hpp"), "WindowMessage")
        self.check(engine.WindowMessage, {name: value for value, name in messages.items()})
        # The queue holds what one input step takes.
        limits = header_constants(os.path.join(SOURCE_DIR, "ov-core", "input", "host_input.hpp"),
                                  "ov_core::host_input")
        self.assertEqual(engine.MAX_QUEUED_MESSAGES, limits["kMaxMessages"])

    def test_code_names(self):
        codes = self.state_header("codes.hpp")
        self.assertEqual(engine.UNIT_STATES, header_enum(codes, "UnitState"))
        self.assertEqual(engine.UNIT_TYPES, header_enum(codes, "UnitType"))
        self.assertEqual(engine.STRUCTURE_TYPES, header_enum(codes, "StructureType"))


if __name__ == "__main__":
    unittest.main()
