"""The research engine: a headless world of the imported game's first stage,
driven one JSON line at a time.

The application starts this script as its research session's interpreter
("python3 -I -B -u engine.py", the session root as working directory) and
relays the research page's requests to its standard input, one JSON object a
line; every line this script prints on standard output goes back to the page.
The engine library and the data folder come from the application's
environment only:

  OSTVAR_ENGINE_LIBRARY  the engine library (libostvar_engine.so) to load
  OSTVAR_DATA_DIR        the imported data folder (INSTALHD/, WORLD/, ASSETS/,
                         manifests/)

A request names its "action" (one of the fourteen below) and may carry an
"id", which its reply carries back unchanged. A request is data, never code:
it is parsed with json.loads, checked against the table of actions and their
fields, and no text of it ever becomes a path, a command or code. A reply is
{"id", "action", "ok": true, "result": {...}} or {"id", "action", "ok": false,
"error": "..."}; a line that is no request at all gets {"ok": false, "error"}.
Nothing is printed but replies: a line printed before the page has loaded
would be lost.

The world is the engine's own, through its C interface (ctypes): the stage
is started from the legacy files as the application's live game starts it,
its load phase run, and then frames advance only when asked ("step") or as a
paced clock owes them while playing ("pump"). Input ("select", "order",
"interact") is queued as the legacy window messages of the frames it is due
in; at most MAX_QUEUED_MESSAGES messages wait in all, what one frame's input
step takes, and a request that would queue more is refused whole, in words,
while the world goes on. State is read from the world's memory projection at
the addresses the engine's memory map names (MemoryMap, UnitRecord,
StructureRecord below, checked against ov-core/state/ by the tests).
"""

import ctypes
import hashlib
import json
import math
import os
import re
import stat
import sys
import time
import traceback

PROTOCOL = 1

# --- The engine's names for legacy memory ------------------------------------------------------
# Each value is the one in ov-core/state/ under the same name; the tests
# compare them.


class MemoryMap:
    """Legacy global addresses (ov-core/state/memory_map.hpp)."""

    kUnitTablePtr = 0x4E19A0  # u32: address of unit record 0
    kUnitSlots = 800
    kStructureTable = 0x49A0C8  # structure record 0
    kStructureSlots = 1000
    kUnitsPerOwner = 0x4E1928  # + 2 owner: u16, owners 0 to 4
    kStructuresByOwner = 0x4DFAA8  # + 4 owner: u32, owners 0 to 3
    kPlayerStock = 0x4E2EA8  # u16 + 32p + 8r: the reserve counter
    kResourceStock = 0x4E2EAA  # u16 + 32p + 8r: the amount counter
    kLocalPlayer = 0x508041  # u8: the player at this machine
    kFrameCounter = 0x508F7C  # u32
    kGameTick = 0x496D40  # u32: every played tick
    kMissionResult = 0x4E05A0  # u8: result of the last mission-end test
    kWinFlag = 0x4E1D84  # u8: 1 won


class UnitRecord:
    """Fields of a unit record (ov-core/state/unit_record.hpp, namespace unit)."""

    kSize = 276
    kOwner = 0  # u8: player 0..3, 4 the monsters, 200 nobody
    kType = 1  # u8: unit type 0..25
    kState = 2  # u8: unit state, 0 a free slot
    kCell = 8  # u16: x + 256 y
    kHitPoints = 154  # u16


class StructureRecord:
    """Fields of a structure record (ov-core/state/structure_record.hpp, namespace structure)."""

    kSize = 276
    kCell = 2  # u16
    kOwner = 4  # u8: player 0..3, 200 nobody, 255 a free slot
    kStatus = 5  # u8: 0 while the slot holds no standing structure
    kDamage = 6  # u16
    kType = 8  # u8: structure type 1..21, 255 none
    kProgress = 10  # u16


# The codes' names (ov-core/state/codes.hpp).
UNIT_STATES = {
    0: "Free", 1: "Attacking", 2: "Moving", 3: "Turning", 4: "Dying", 5: "Working", 6: "GoingIdle", 7: "Idle",
    8: "State8", 9: "State9", 10: "State10", 11: "Building", 12: "State12", 13: "GoingInside", 14: "OffMap",
    15: "Repairing", 16: "PickingUp", 17: "Dropping", 18: "Delivering", 19: "Hungry", 20: "Unloading",
    21: "EnteringByDoor", 22: "LayingTraps", 23: "Spying", 24: "Casting", 30: "BalloonFlying",
}
UNIT_TYPES = {
    0: "Type0", 1: "Type1", 2: "Type2", 3: "Type3", 4: "Caster", 5: "FieldWorker", 6: "Gatherer", 7: "Builder",
    8: "Spy", 9: "Colonist", 10: "Envoy", 11: "Vehicle11", 12: "Carrier", 13: "Harvester", 14: "Trapper",
    15: "Vehicle15", 16: "Airship", 17: "Balloon", 18: "Type18", 19: "Type19", 20: "Monster20", 21: "Monster21",
    22: "Monster22", 23: "Monster23", 24: "Monster24", 25: "Type25",
}
STRUCTURE_TYPES = {
    0: "Type0", 1: "Type1", 2: "Sanctuary", 3: "Cave", 4: "Depot", 5: "Workshop", 6: "School", 7: "Laboratory",
    8: "Hangar", 9: "Wall", 10: "Turret10", 11: "Turret11", 12: "Gate", 13: "Type13", 14: "Garage", 15: "Type15",
    16: "TradingPost", 17: "Crystal", 18: "AirshipPort", 19: "Hospital", 20: "Temple", 21: "Barracks",
}

PLAYERS = 4
RESOURCES = 3

# --- The engine's C interface (ov-ffi/include/ostvar_engine.h) ---------------------------------

u32 = ctypes.c_uint32
u64 = ctypes.c_uint64
P = ctypes.POINTER

# The header's #define values this script uses.
OV_OK = 0
OV_ERRO_BUFFER_PEQUENO = 6
OV_ENTRADA_CURSOR = 1
OV_ENTRADA_TEXTOS = 2
OV_ENTRADA_SONS = 4
OV_MISSAO_VERSAO = 1
INTERFACE_DEFINES = ("OV_OK", "OV_ERRO_BUFFER_PEQUENO", "OV_ENTRADA_CURSOR", "OV_ENTRADA_TEXTOS", "OV_ENTRADA_SONS",
                     "OV_MISSAO_VERSAO")
INPUT_PHASE = 2
GAME_PHASE = 3
ORDER_EVENT = 7  # a player event of kind 7 is an order
RECORDING_MODE = 2  # the execution mode that runs in place and keeps the player events


class FrameInput(ctypes.Structure):
    _fields_ = [("words", u32 * 18)]


class MissionBytes(ctypes.Structure):
    _fields_ = [("reservado", u32), ("tamanho", u32), ("dados", u64)]


class MissionConfig(ctypes.Structure):
    _fields_ = [
        ("versao", u32), ("preenchimento", u32), ("semente_ia", u32), ("palavra_runtime", u32),
        ("ticks_por_segundo", u32), ("base_ms", u32), ("modo_execucao", u32), ("regras", u32),
        ("contadores", u32 * 3), ("contexto", FrameInput),
    ]


class EventsContract(ctypes.Structure):
    _fields_ = [
        ("size", u32), ("version", u32), ("mapping", u64), ("mapping_length", u32), ("padding0", u32),
        ("text", u64), ("text_length", u32), ("padding1", u32),
    ]


class HostInput(ctypes.Structure):
    _fields_ = [
        ("size", u32), ("flags", u32), ("x", u32), ("y", u32), ("messages", u64), ("message_count", u32),
        ("padding0", u32), ("keys", u64), ("key_count", u32), ("padding1", u32),
    ]


class InputMessage(ctypes.Structure):
    _fields_ = [("message", u32), ("wparam", u32), ("lparam", u32)]


class KeyState(ctypes.Structure):
    _fields_ = [("key", u32), ("state", u32)]


class PlayerEvent(ctypes.Structure):
    _fields_ = [("kind", u32), ("phase", u32), ("site", u32), ("frame", u32), ("data", u32 * 12)]


for _record, _size in ((FrameInput, 72), (MissionBytes, 16), (MissionConfig, 116), (EventsContract, 40),
                       (HostInput, 48), (InputMessage, 12), (KeyState, 8), (PlayerEvent, 64)):
    if ctypes.sizeof(_record) != _size:
        raise ImportError(f"{_record.__name__} is {ctypes.sizeof(_record)} bytes, the interface's is {_size}")

# The exports this engine calls, with their argument types.
EXPORTS = {
    "ov_versao": [],
    "ov_missao_versao": [],
    "ov_erro_mensagem": [ctypes.c_char_p, u32, P(u32)],
    "ov_instalar_manifesto_render_v1": [ctypes.c_char_p, u32],
    "ov_instalar_manifesto_som_v1": [ctypes.c_char_p, u32],
    "ov_missao_iniciar": [P(MissionBytes), u32, ctypes.c_char_p, u32, P(MissionConfig), P(u64), P(FrameInput)],
    "ov_missao_iniciar_eventos_v1": [P(MissionBytes), u32, ctypes.c_char_p, u32, P(MissionConfig),
                                     P(EventsContract), P(u64), P(FrameInput)],
    "ov_aplicar_dificuldade": [u64, u32],
    "ov_execucao_definir": [u64, u32],
    "ov_eventos_reassociar_v1": [u64, P(EventsContract)],
    "ov_load_tail_entrada_v1": [u64, P(FrameInput), P(HostInput)],
    "ov_passo_quadro_entrada": [u64, u32, P(FrameInput), P(HostInput)],
    "ov_eventos_entrada": [u64, P(PlayerEvent), u32, P(u32)],
    "ov_projetar_tudo": [u64, ctypes.c_void_p, u32, P(u32)],
    "ov_relogio": [u64, P(u64), P(u32)],
    "ov_missao_tela": [u64, P(u32)],
    "ov_liberar_mundo": [u64],
}


class EngineError(Exception):
    """A failure the reply reports as its "error" text."""


class RequestError(Exception):
    """A request that is refused: its reply's "error" text."""


class Library:
    """The engine library loaded through ctypes, its exports typed."""

    def __init__(self, path):
        self.path = path
        try:
            self.dll = ctypes.CDLL(path)
        except OSError as error:
            raise EngineError(f"{path}: the engine library cannot be loaded ({error})") from None
        for name, arguments in EXPORTS.items():
            try:
                function = getattr(self.dll, name)
            except AttributeError:
                raise EngineError(f"{path}: the engine library has no {name}") from None
            function.argtypes = arguments
            function.restype = u32
            setattr(self, name, function)
        version = self.ov_versao()
        if version >> 16 != 1 or (version & 0xFFFE) < 6 or self.ov_missao_versao() != OV_MISSAO_VERSAO:
            raise EngineError(f"{path}: interface version {version:#x} is not 1.6 or later with missions 1")
        self.version = version

    def message(self):
        """The interface's last error text on this thread."""
        needed = u32(0)
        text = ctypes.create_string_buffer(1024)
        if self.ov_erro_mensagem(text, len(text), ctypes.byref(needed)) != OV_OK:
            return ""
        return text.value.decode("utf-8", "replace")

    def call(self, name, *arguments):
        status = getattr(self, name)(*arguments)
        if status != OV_OK:
            raise EngineError(f"{name}: status {status}: {self.message()}")


# --- Files of the data folder ------------------------------------------------------------------

FILE_LIMIT = 64 << 20
LEGACY_FILES = ("OSTVAR.EXE", "OSTVAR.INI", "OSTVAR.RUL", "OSTVAR.SBL", "TABLEAU.COL", "COULEUR.MAP",
                "PLATGAME.PIE", "MONSTRE.INI", "TEXTES.TXT")
STAGE_NAME = re.compile(r"^[A-Za-z0-9_]{1,8}\.ETA$")
EVENTS_MAPPING = b"C:\\OSTVAR"  # the install folder as the legacy game names it, as the application gives it


def read_regular(path, limit=FILE_LIMIT):
    """A regular file's bytes, never through a symbolic link, a pipe or a device."""
    try:
        fd = os.open(path, os.O_RDONLY | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_CLOEXEC)
    except FileNotFoundError:
        raise EngineError(f"{path}: missing") from None
    except OSError as error:
        raise EngineError(f"{path}: cannot be opened ({error.strerror})") from None
    try:
        info = os.fstat(fd)
        if not stat.S_ISREG(info.st_mode):
            raise EngineError(f"{path}: not a regular file")
        if info.st_size > limit:
            raise EngineError(f"{path}: {info.st_size} bytes, above the limit of {limit}")
        chunks = []
        size = 0
        while True:
            chunk = os.read(fd, 1 << 20)
            if not chunk:
                break
            size += len(chunk)
            if size > limit:
                raise EngineError(f"{path}: grew above the limit of {limit} bytes")
            chunks.append(chunk)
        data = b"".join(chunks)
        if not data:
            raise EngineError(f"{path}: empty")
        return data
    finally:
        os.close(fd)


def first_stage(data_dir):
    """The first stage file of WORLD/ by name, among names of the legacy form only."""
    folder = os.path.join(data_dir, "WORLD")
    try:
        names = sorted(name for name in os.listdir(folder) if STAGE_NAME.match(name))
    except OSError as error:
        raise EngineError(f"{folder}: cannot be listed ({error.strerror})") from None
    if not names:
        raise EngineError(f"{folder}: no stage file (NAME.ETA)")
    return names[0]


# --- The world --------------------------------------------------------------------------------


class Memory:
    """A world's memory projection: its regions by base address, and its digest."""

    def __init__(self, buffer):
        self.buffer = buffer
        self.regions = []
        view = memoryview(buffer)
        count = int.from_bytes(view[0:4], "little")
        at = 4
        for _ in range(count):
            base = int.from_bytes(view[at:at + 4], "little")
            length = int.from_bytes(view[at + 4:at + 8], "little")
            at += 8
            self.regions.append((base, view[at:at + length]))
            at += length
        if at != len(buffer):
            raise EngineError(f"the memory projection holds {len(buffer)} bytes, its regions {at}")

    def digest(self):
        """The image's digest as `ovtool step` prints it: the regions after the count."""
        return hashlib.sha256(memoryview(self.buffer)[4:]).hexdigest()

    def read(self, address, length):
        for base, data in self.regions:
            if base <= address and address - base + length <= len(data):
                return bytes(data[address - base:address - base + length])
        raise EngineError(f"{length} bytes at {address:#x} are not in one region of the world's memory")

    def u8(self, address):
        return self.read(address, 1)[0]

    def u16(self, address):
        return int.from_bytes(self.read(address, 2), "little")

    def u32(self, address):
        return int.from_bytes(self.read(address, 4), "little")


class WindowMessage:
    """The legacy window messages the host sends (common/input_codes.hpp)."""

    KeyDown = 0x100
    KeyUp = 0x101
    MouseMove = 0x200
    LeftDown = 0x201
    LeftUp = 0x202
    RightDown = 0x204
    RightUp = 0x205


# The input events of a request, by the words of `ovtool`'s input scripts.
MOUSE_MESSAGES = {"move": WindowMessage.MouseMove, "left down": WindowMessage.LeftDown,
                  "left up": WindowMessage.LeftUp, "right down": WindowMessage.RightDown,
                  "right up": WindowMessage.RightUp}
KEY_MESSAGES = {"key down": WindowMessage.KeyDown, "key up": WindowMessage.KeyUp}
KEY_HELD = 0x8000
# The window messages one input step takes at most (ov-core/input/host_input.hpp):
# the queue holds no more in all, so no frame is handed more than its step takes.
MAX_QUEUED_MESSAGES = 65536


def messages_of(event):
    """The window messages an event becomes: a button's press or release comes with a move to its place."""
    return 1 if event["kind"] in KEY_MESSAGES or event["kind"] == "move" else 2


class InputQueue:
    """The events waiting for their frames, by due frame, each frame's in the order they were queued. Queuing
    costs what is queued, never what waits; taking a frame's events costs those events."""

    def __init__(self):
        self._by_frame = {}
        self.events = 0
        self.messages = 0

    def add(self, first, events):
        """Queues `events` for frame `first` plus each one's "after"; refuses them all, queuing none, when the
        queue would then hold more window messages than one frame takes."""
        messages = sum(messages_of(event) for event in events)
        if self.messages + messages > MAX_QUEUED_MESSAGES:
            raise RequestError(
                f"these {len(events)} events are {messages} window messages and {self.messages} wait already, "
                f"more than the {MAX_QUEUED_MESSAGES} the queue holds (what one frame takes): nothing was queued; "
                f"step the world to deliver what waits, or send fewer events")
        for event in events:
            self._by_frame.setdefault(first + event.get("after", 0), []).append(event)
        self.events += len(events)
        self.messages += messages

    def take(self, frame):
        """The events due at `frame`, in order, out of the queue (every earlier frame's were taken before)."""
        events = self._by_frame.pop(frame, [])
        self.events -= len(events)
        self.messages -= sum(messages_of(event) for event in events)
        return events


class World:
    """The headless world of one stage, with its frame count and queued input."""

    def __init__(self, library, data_dir, stage, difficulty=1):
        self.lib = library
        self.stage = stage
        self.difficulty = difficulty
        self.handle = u64(0)
        self.context = FrameInput()
        self.frame = 0
        self.cursor = (400, 300)
        self.held = set()
        self.queue = InputQueue()
        self.player_events = 0
        self.orders = 0
        self.stopped = None
        self._memory = None
        self._open(data_dir)

    def _open(self, data_dir):
        lib = self.lib
        for name, install in (("render-assets.json", "ov_instalar_manifesto_render_v1"),
                              ("sound-library.json", "ov_instalar_manifesto_som_v1")):
            manifest = read_regular(os.path.join(data_dir, "manifests", name))
            lib.call(install, manifest, len(manifest))
        files = [read_regular(os.path.join(data_dir, "INSTALHD", name)) for name in LEGACY_FILES]
        files.append(read_regular(os.path.join(data_dir, "WORLD", self.stage)))
        buffers = [ctypes.create_string_buffer(data, len(data)) for data in files]
        spans = (MissionBytes * len(buffers))()
        for span, data in zip(spans, buffers):
            span.reservado = 0
            span.tamanho = len(data)
            span.dados = ctypes.addressof(data)
        config = MissionConfig()
        config.versao = OV_MISSAO_VERSAO
        config.semente_ia = 0x123456
        config.palavra_runtime = 1
        config.ticks_por_segundo = 20
        config.modo_execucao = 1
        config.contadores[:] = [5, 2, 1]
        for word, value in ((0, 400), (1, 300), (2, 0x60076000), (3, 1), (10, 0x2007EC0), (14, 0x3000000)):
            config.contexto.words[word] = value
        name = self.stage.encode("ascii")
        events_path = os.path.join(data_dir, "INSTALHD", "EVENTS.INI")
        self._events = read_regular(events_path) if os.path.lexists(events_path) else None
        if self._events is not None:
            self._mapping = ctypes.create_string_buffer(EVENTS_MAPPING, len(EVENTS_MAPPING))
            self._events_buffer = ctypes.create_string_buffer(self._events, len(self._events))
            contract = EventsContract(ctypes.sizeof(EventsContract), 1, ctypes.addressof(self._mapping),
                                      len(EVENTS_MAPPING), 0, ctypes.addressof(self._events_buffer),
                                      len(self._events), 0)
            self._contract = contract
            lib.call("ov_missao_iniciar_eventos_v1", spans, len(buffers), name, len(name), ctypes.byref(config),
                     ctypes.byref(contract), ctypes.byref(self.handle), ctypes.byref(self.context))
        else:
            lib.call("ov_missao_iniciar", spans, len(buffers), name, len(name), ctypes.byref(config),
                     ctypes.byref(self.handle), ctypes.byref(self.context))
        try:
            lib.call("ov_aplicar_dificuldade", self.handle, self.difficulty)
            if self._events is not None:
                lib.call("ov_eventos_reassociar_v1", self.handle, ctypes.byref(self._contract))
            # The load phase, then the frame words every frame of play starts from.
            load = HostInput()
            load.size = ctypes.sizeof(HostInput)
            load.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS
            lib.call("ov_load_tail_entrada_v1", self.handle, ctypes.byref(self.context), ctypes.byref(load))
            # In place, keeping the player events of each step (the orders counted in "state").
            lib.call("ov_execucao_definir", self.handle, RECORDING_MODE)
        except EngineError:
            self.close()
            raise
        template = {2: 0x60076000, 4: 3, 6: 0x2007FE8, 10: 0x2007FE8, 14: 0x3000000}
        for word in range(3, 11):
            self.context.words[word] = template.get(word, 0)

    def close(self):
        if self.handle.value != 0:
            self.lib.ov_liberar_mundo(self.handle)
            self.handle = u64(0)

    # -- Reading.

    def memory(self):
        if self._memory is None:
            needed = u32(0)
            status = self.lib.ov_projetar_tudo(self.handle, None, 0, ctypes.byref(needed))
            if status not in (OV_OK, OV_ERRO_BUFFER_PEQUENO):
                raise EngineError(f"ov_projetar_tudo: status {status}: {self.lib.message()}")
            buffer = ctypes.create_string_buffer(needed.value)
            self.lib.call("ov_projetar_tudo", self.handle, buffer, needed.value, ctypes.byref(needed))
            self._memory = Memory(buffer.raw[:needed.value])
        return self._memory

    def clock(self):
        ticks = u64(0)
        milliseconds = u32(0)
        self.lib.call("ov_relogio", self.handle, ctypes.byref(ticks), ctypes.byref(milliseconds))
        return ticks.value

    def screen(self):
        screen = u32(0)
        self.lib.call("ov_missao_tela", self.handle, ctypes.byref(screen))
        return screen.value

    # -- Input and frames.

    def enqueue(self, events):
        """Queues events ({"kind", "x", "y", "key", "after"}) for the frames they are due in; all or none."""
        first = self.frame + 1
        self.queue.add(first, events)
        return first

    def _frame_messages(self, frame):
        messages = []
        for event in self.queue.take(frame):
            kind = event["kind"]
            if kind in KEY_MESSAGES:
                key = event["key"]
                if kind == "key down":
                    self.held.add(key)
                else:
                    self.held.discard(key)
                messages.append((KEY_MESSAGES[kind], key, 0))
                continue
            x, y = event["x"], event["y"]
            self.cursor = (x, y)
            position = (y << 16) | x
            if kind != "move":
                messages.append((MOUSE_MESSAGES["move"], 0, position))
            messages.append((MOUSE_MESSAGES[kind], 0, position))
        return messages

    def _host_input(self, phase, messages):
        """The host input of a phase as the application's live game gives it: the
        cursor and the frame's messages in the input phase, the held keys in both."""
        record = HostInput()
        record.size = ctypes.sizeof(HostInput)
        record.flags = OV_ENTRADA_TEXTOS | OV_ENTRADA_SONS | (OV_ENTRADA_CURSOR if phase == INPUT_PHASE else 0)
        record.x, record.y = self.cursor
        keep = []
        if messages:
            table = (InputMessage * len(messages))(*[InputMessage(*m) for m in messages])
            record.messages = ctypes.addressof(table)
            record.message_count = len(messages)
            keep.append(table)
        if self.held:
            keys = (KeyState * len(self.held))(*[KeyState(k, KEY_HELD) for k in sorted(self.held)])
            record.keys = ctypes.addressof(keys)
            record.key_count = len(self.held)
            keep.append(keys)
        return record, keep

    def _count_player_events(self):
        count = u32(0)
        status = self.lib.ov_eventos_entrada(self.handle, None, 0, ctypes.byref(count))
        if status == OV_OK and count.value == 0:
            return
        if status != OV_ERRO_BUFFER_PEQUENO:
            raise EngineError(f"ov_eventos_entrada: status {status}: {self.lib.message()}")
        events = (PlayerEvent * count.value)()
        self.lib.call("ov_eventos_entrada", self.handle, events, count.value, ctypes.byref(count))
        self.player_events += count.value
        self.orders += sum(1 for event in events[:count.value] if event.kind == ORDER_EVENT)

    def step(self, frames):
        """Advances `frames` frames: the input phase with the frame's messages, then the game phase."""
        if self.stopped is not None:
            raise EngineError(f"the world stopped at frame {self.frame}: {self.stopped}; reset it")
        for _ in range(frames):
            frame = self.frame + 1
            messages = self._frame_messages(frame)
            try:
                for phase in (INPUT_PHASE, GAME_PHASE):
                    record, keep = self._host_input(phase, messages if phase == INPUT_PHASE else [])
                    self.lib.call("ov_passo_quadro_entrada", self.handle, phase, ctypes.byref(self.context),
                                  ctypes.byref(record))
                    del keep
                    self._count_player_events()
            except EngineError as error:
                self.stopped = str(error)
                self._memory = None
                raise EngineError(f"frame {frame}: {error}") from None
            self.frame = frame
        self._memory = None

    # -- Views.

    def state(self):
        memory = self.memory()
        local = memory.u8(MemoryMap.kLocalPlayer)
        players = []
        for player in range(PLAYERS):
            players.append({
                "player": player,
                "local": player == local,
                "units": memory.u16(MemoryMap.kUnitsPerOwner + 2 * player),
                "structures": memory.u32(MemoryMap.kStructuresByOwner + 4 * player),
            })
        return {
            "stage": self.stage,
            "frame": self.frame,
            "digest": memory.digest(),
            "ticks": self.clock(),
            "counter": memory.u32(MemoryMap.kFrameCounter),
            "screen": self.screen(),
            "won": memory.u8(MemoryMap.kWinFlag) == 1,
            "stopped": self.stopped,
            "players": players,
            "monsters": memory.u16(MemoryMap.kUnitsPerOwner + 2 * PLAYERS),
            "input": {"pending": self.queue.events, "playerEvents": self.player_events, "orders": self.orders,
                      "cursor": list(self.cursor), "held": sorted(self.held)},
        }

    def economy(self):
        memory = self.memory()
        table = memory.read(MemoryMap.kStructureTable, StructureRecord.kSize * MemoryMap.kStructureSlots)
        by_owner = {}
        for slot in range(MemoryMap.kStructureSlots):
            record = table[slot * StructureRecord.kSize:(slot + 1) * StructureRecord.kSize]
            if record[StructureRecord.kStatus] == 0:
                continue
            owner = record[StructureRecord.kOwner]
            kind = record[StructureRecord.kType]
            counts = by_owner.setdefault(owner, {})
            counts[kind] = counts.get(kind, 0) + 1
        players = []
        for player in range(PLAYERS):
            stocks = []
            for resource in range(RESOURCES):
                offset = 32 * player + 8 * resource
                stocks.append({
                    "resource": resource,
                    "reserve": memory.u16(MemoryMap.kPlayerStock + offset),
                    "amount": memory.u16(MemoryMap.kResourceStock + offset),
                })
            counts = by_owner.get(player, {})
            players.append({
                "player": player,
                "stocks": stocks,
                "structures": [{"type": kind, "name": STRUCTURE_TYPES.get(kind, f"Type{kind}"), "count": n}
                               for kind, n in sorted(counts.items())],
                "structureTotal": sum(counts.values()),
            })
        others = sum(sum(counts.values()) for owner, counts in by_owner.items() if owner >= PLAYERS)
        return {"frame": self.frame, "players": players, "otherStructures": others}

    def combat(self):
        memory = self.memory()
        base = memory.u32(MemoryMap.kUnitTablePtr)
        table = memory.read(base, UnitRecord.kSize * MemoryMap.kUnitSlots)
        groups = {}
        for slot in range(MemoryMap.kUnitSlots):
            record = table[slot * UnitRecord.kSize:(slot + 1) * UnitRecord.kSize]
            state = record[UnitRecord.kState]
            if state == 0:
                continue
            key = (record[UnitRecord.kOwner], record[UnitRecord.kType], state)
            count, hit_points = groups.get(key, (0, 0))
            points = int.from_bytes(record[UnitRecord.kHitPoints:UnitRecord.kHitPoints + 2], "little")
            groups[key] = (count + 1, hit_points + points)
        rows = []
        by_owner = {}
        for (owner, kind, state), (count, hit_points) in sorted(groups.items()):
            rows.append({
                "owner": owner, "type": kind, "typeName": UNIT_TYPES.get(kind, f"Type{kind}"), "state": state,
                "stateName": UNIT_STATES.get(state, f"State{state}"), "count": count, "hitPoints": hit_points,
            })
            by_owner[str(owner)] = by_owner.get(str(owner), 0) + count
        return {"frame": self.frame, "units": sum(by_owner.values()), "byOwner": by_owner, "groups": rows}


# --- The paced clock ---------------------------------------------------------------------------

SPEEDS = (0.5, 1, 2, 4)
FRAME_RATE = 30  # frames a second at speed 1


class Pacer:
    """Frames owed by the clock while playing, at 30 frames a second times the speed."""

    def __init__(self, clock=time.monotonic):
        self.clock = clock
        self.running = False
        self.speed = 1
        self._origin = 0.0
        self._paid = 0

    def _anchor(self):
        self._origin = self.clock()
        self._paid = 0

    def play(self):
        if not self.running:
            self.running = True
            self._anchor()

    def pause(self):
        self.running = False

    def set_speed(self, speed):
        self.speed = speed
        self._anchor()

    def due(self, limit):
        """The frames owed now, at most `limit`; a backlog beyond it is forgiven."""
        if not self.running:
            return 0
        owed = math.floor((self.clock() - self._origin) * FRAME_RATE * self.speed) - self._paid
        if owed > limit:
            self._anchor()
            return limit
        owed = max(owed, 0)
        self._paid += owed
        return owed


# --- Requests ---------------------------------------------------------------------------------


def _is_integer(value):
    return isinstance(value, int) and not isinstance(value, bool)


def integer(low, high):
    def check(name, value):
        if not _is_integer(value) or not low <= value <= high:
            raise RequestError(f"\"{name}\" must be a whole number from {low} to {high}")
        return value
    return check


def boolean(name, value):
    if not isinstance(value, bool):
        raise RequestError(f"\"{name}\" must be true or false")
    return value


def one_of(*choices):
    def check(name, value):
        if isinstance(value, bool) or value not in choices:
            raise RequestError(f"\"{name}\" must be one of {', '.join(json.dumps(c) for c in choices)}")
        return value
    return check


def text_of(pattern, description):
    expression = re.compile(pattern)

    def check(name, value):
        if not isinstance(value, str) or not expression.fullmatch(value):
            raise RequestError(f"\"{name}\" must be {description}")
        return value
    return check


X = integer(0, 799)
Y = integer(0, 599)
AFTER = integer(0, 1000)
MAX_EVENTS = 256
EVENT_KINDS = tuple(MOUSE_MESSAGES) + tuple(KEY_MESSAGES)


def input_event(name, value):
    if not isinstance(value, dict):
        raise RequestError(f"\"{name}\" must be an object")
    kind = value.get("kind")
    if kind not in EVENT_KINDS:
        raise RequestError(f"\"{name}.kind\" must be one of {', '.join(EVENT_KINDS)}")
    fields = {"kind": None, "after": AFTER}
    fields.update({"key": integer(0, 255)} if kind in KEY_MESSAGES else {"x": X, "y": Y})
    event = {"kind": kind}
    for field, value_of in value.items():
        if field not in fields:
            raise RequestError(f"\"{name}\" has the unknown field \"{field}\"")
        if fields[field] is not None:
            event[field] = fields[field](f"{name}.{field}", value_of)
    for required in fields:
        if required != "after" and required not in event:
            raise RequestError(f"\"{name}.{required}\" is missing")
    return event


def event_list(name, value):
    if not isinstance(value, list) or not 1 <= len(value) <= MAX_EVENTS:
        raise RequestError(f"\"{name}\" must be a list of 1 to {MAX_EVENTS} events")
    return [input_event(f"{name}[{i}]", event) for i, event in enumerate(value)]


ADDRESS = text_of(r"(0[xX][0-9A-Fa-f]{1,8}|[0-9]{1,10})", "a legacy address, decimal or 0x and hexadecimal")
PLAYBACK_OPERATIONS = ("open", "reset", "frame", "phase", "read")


class Action:
    def __init__(self, handler, required=None, optional=None):
        self.handler = handler
        self.required = required or {}
        self.optional = optional or {}


def checked_fields(action_name, action, request):
    """The request's fields after their checks; refuses unknown and missing ones."""
    fields = {}
    for name, check in action.required.items():
        if name not in request:
            raise RequestError(f"\"{action_name}\" needs \"{name}\"")
        fields[name] = check(name, request[name])
    for name, check in action.optional.items():
        if name in request:
            fields[name] = check(name, request[name])
    for name in request:
        if name not in ("id", "action") and name not in fields:
            raise RequestError(f"\"{action_name}\" has no field \"{name}\"")
    return fields


class Engine:
    """The fourteen actions over one world, which "init" opens."""

    def __init__(self, library_path, data_dir, clock=time.monotonic):
        self.library_path = library_path
        self.data_dir = data_dir
        self.pacer = Pacer(clock)
        self.library = None
        self.world = None
        self.actions = {
            "init": Action(self.init),
            "reset": Action(self.reset),
            "select": Action(self.select, {"x": X, "y": Y}, {"x1": X, "y1": Y}),
            "order": Action(self.order, {"x": X, "y": Y}, {"right": boolean}),
            "pause": Action(self.pause),
            "play": Action(self.play),
            "speed": Action(self.speed, {"speed": one_of(*SPEEDS)}),
            "step": Action(self.step, {}, {"frames": integer(1, 600)}),
            "pump": Action(self.pump, {}, {"limit": integer(1, 600)}),
            "state": Action(self.state),
            "economy": Action(self.economy),
            "combat": Action(self.combat),
            "interact": Action(self.interact, {"events": event_list}),
            "playback": Action(self.playback, {"operation": one_of(*PLAYBACK_OPERATIONS)},
                               {"address": ADDRESS, "size": integer(1, 256)}),
        }

    # -- The world's life.

    def _setting(self, value, variable):
        if not value:
            raise EngineError(f"{variable} is not set: the application names it when it starts the engine")
        if not os.path.isabs(value):
            raise EngineError(f"{variable}={value}: not an absolute path")
        return value

    def _open(self):
        if self.library is None:
            self.library = Library(self._setting(self.library_path, "OSTVAR_ENGINE_LIBRARY"))
        data_dir = self._setting(self.data_dir, "OSTVAR_DATA_DIR")
        world = World(self.library, data_dir, first_stage(data_dir))
        if self.world is not None:
            self.world.close()
        self.world = world
        self.pacer.pause()

    def _world(self):
        if self.world is None:
            self._open()
        return self.world

    def describe(self):
        world = self.world
        return {
            "protocol": PROTOCOL,
            "stage": world.stage,
            "frame": world.frame,
            "interface": f"{self.library.version >> 16}.{self.library.version & 0xFFFF}",
            "running": self.pacer.running,
            "speed": self.pacer.speed,
            "actions": list(self.actions),
        }

    def close(self):
        if self.world is not None:
            self.world.close()
            self.world = None

    # -- Actions.

    def init(self):
        self._world()
        return self.describe()

    def reset(self):
        self._open()
        return self.describe()

    def select(self, x, y, x1=None, y1=None):
        if (x1 is None) != (y1 is None):
            raise RequestError("a box selection needs both \"x1\" and \"y1\"")
        if x1 is None:
            events = [{"kind": "left down", "x": x, "y": y}, {"kind": "left up", "x": x, "y": y}]
        else:
            events = [{"kind": "move", "x": x, "y": y}, {"kind": "left down", "x": x, "y": y},
                      {"kind": "move", "x": x1, "y": y1, "after": 1}, {"kind": "left up", "x": x1, "y": y1, "after": 2}]
        return self._queue(events)

    def order(self, x, y, right=False):
        button = "right" if right else "left"
        return self._queue([{"kind": f"{button} down", "x": x, "y": y}, {"kind": f"{button} up", "x": x, "y": y}])

    def interact(self, events):
        return self._queue(events)

    def _queue(self, events):
        world = self._world()
        due = world.enqueue(events)
        return {"queued": len(events), "dueFrame": due, "pending": world.queue.events}

    def pause(self):
        self._world()
        self.pacer.pause()
        return {"running": False, "frame": self.world.frame}

    def play(self):
        self._world()
        self.pacer.play()
        return {"running": True, "frame": self.world.frame, "speed": self.pacer.speed}

    def speed(self, speed):
        self.pacer.set_speed(speed)
        return {"speed": speed, "running": self.pacer.running}

    def _advance(self, frames):
        world = self._world()
        world.step(frames)
        return {"advanced": frames, "frame": world.frame, "digest": world.memory().digest(),
                "running": self.pacer.running}

    def step(self, frames=1):
        return self._advance(frames)

    def pump(self, limit=60):
        world = self._world()
        frames = self.pacer.due(limit)
        if frames == 0:
            return {"advanced": 0, "frame": world.frame, "running": self.pacer.running}
        return self._advance(frames)

    def state(self):
        result = self._world().state()
        result.update(running=self.pacer.running, speed=self.pacer.speed)
        return result

    def economy(self):
        return self._world().economy()

    def combat(self):
        return self._world().combat()

    def playback(self, operation, address=None, size=None):
        if operation == "open":
            return self.init()
        if operation == "reset":
            return self.reset()
        world = self._world()
        if operation == "frame":
            return {"frame": world.frame, "digest": world.memory().digest()}
        if operation == "phase":
            return {"phase": "running" if self.pacer.running else "paused", "frame": world.frame,
                    "stopped": world.stopped}
        if address is None or size is None:
            raise RequestError("\"read\" needs \"address\" and \"size\"")
        value = int(address, 16) if address[:2].lower() == "0x" else int(address)
        if value > 0xFFFFFFFF:
            raise RequestError("\"address\" must fit in 32 bits")
        return {"address": value, "read_hex": world.memory().read(value, size).hex()}

    # -- Lines.

    def handle(self, request):
        """The reply to one parsed request."""
        if not isinstance(request, dict):
            return {"ok": False, "error": "a request is a JSON object"}
        reply = {}
        if "id" in request:
            reply["id"] = request["id"]
        name = request.get("action")
        if not isinstance(name, str) or name not in self.actions:
            reply.update(ok=False, error=f"unknown action {json.dumps(name, ensure_ascii=False)}")
            return reply
        reply["action"] = name
        action = self.actions[name]
        try:
            fields = checked_fields(name, action, request)
            reply["result"] = action.handler(**fields)
            reply["ok"] = True
        except (RequestError, EngineError) as error:
            reply.pop("result", None)
            reply.update(ok=False, error=str(error))
        except Exception as error:  # a fault of this script: said in the reply and on stderr, the engine goes on
            traceback.print_exc(file=sys.stderr)
            reply.pop("result", None)
            reply.update(ok=False, error=f"internal error in \"{name}\": {type(error).__name__}: {error}")
        return reply

    def handle_line(self, line):
        """The reply to one line of standard input (bytes without its line feed)."""
        try:
            text = line.decode("utf-8")
        except UnicodeDecodeError:
            return {"ok": False, "error": "the request is not UTF-8 text"}
        try:
            request = json.loads(text, parse_constant=_refuse_constant, parse_float=_finite_float,
                                 parse_int=_whole_number)
        except RequestError as error:
            return {"ok": False, "error": str(error)}
        except RecursionError:
            return {"ok": False, "error": "the request is nested too deeply"}
        except ValueError as error:
            return {"ok": False, "error": f"the request is not JSON: {error}"}
        if not _unicode_only(request):
            return {"ok": False, "error": "the request holds a lone surrogate (a \\ud800 to \\udfff escape without "
                                          "its pair), which is no Unicode text"}
        return self.handle(request)


def _unicode_only(value):
    """Whether every text in a parsed request, keys included, is Unicode text (JSON lets an escape name half a
    character); checked by walking, not by recursion, so no nesting the parser took can exhaust the stack."""
    pending = [value]
    while pending:
        item = pending.pop()
        if isinstance(item, str):
            try:
                item.encode("utf-8")
            except UnicodeEncodeError:
                return False
        elif isinstance(item, dict):
            pending.extend(item.keys())
            pending.extend(item.values())
        elif isinstance(item, list):
            pending.extend(item)
    return True


def _refuse_constant(name):
    raise RequestError(f"the request holds {name}, which JSON does not have")


MAX_DIGITS = 20  # a field's whole number fits 64 bits


def _whole_number(text):
    """A whole number of the request; one longer than any field takes is refused before Python reads it."""
    digits = len(text) - text.startswith("-")
    if digits > MAX_DIGITS:
        raise RequestError(f"o pedido traz um número inteiro de {digits} algarismos; nenhum campo aceita mais de "
                           f"{MAX_DIGITS}")
    return int(text)


def _finite_float(text):
    value = float(text)
    if not math.isfinite(value):
        raise RequestError(f"the request holds the number {text[:40]}, too large for a double")
    return value


MAX_LINE = 1 << 20


def lines(stream):
    """The lines of a binary stream without their line feeds; a line longer than MAX_LINE is None."""
    while True:
        line = stream.readline(MAX_LINE + 1)
        if not line:
            return
        if line.endswith(b"\n"):
            yield line[:-1]
            continue
        if len(line) <= MAX_LINE:  # the last line, without a line feed
            yield line
            return
        while line and not line.endswith(b"\n"):
            line = stream.readline(MAX_LINE + 1)
        yield None


def emit(stream, message):
    try:
        text = json.dumps(message, ensure_ascii=False, separators=(",", ":"), allow_nan=False)
        text.encode("utf-8")
    except (ValueError, TypeError, RecursionError) as error:  # UnicodeEncodeError is a ValueError
        text = json.dumps({"ok": False, "error": f"the reply cannot be written as JSON: {error}"})
    stream.write(text + "\n")
    stream.flush()


def serve(engine, source, sink):
    try:
        for line in lines(source):
            if line is None:
                emit(sink, {"ok": False, "error": f"a request longer than {MAX_LINE} bytes was dropped"})
                continue
            if not line.strip():
                continue
            emit(sink, engine.handle_line(line))
    finally:
        engine.close()


def main():
    engine = Engine(os.environ.get("OSTVAR_ENGINE_LIBRARY", ""), os.environ.get("OSTVAR_DATA_DIR", ""))
    serve(engine, sys.stdin.buffer, sys.stdout)
    return 0


if __name__ == "__main__":
    sys.exit(main())
