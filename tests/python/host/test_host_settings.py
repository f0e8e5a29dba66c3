"""Reading the settings store through vexmont-reg, and the engine's texts."""

import os

import pytest

from vexmont_host.messages import engine_text, split_comma_text
from vexmont_host.settings import (
    PRODUCT_KEY,
    ContourOrder,
    Section,
    SettingsError,
    SettingsStore,
    find_tool,
    parse_contour_model,
    parse_reg_text,
    section_key,
)

TEXT = r"""Vexmont Registry Editor Version 1

; a comment
[Software\Brenlow\vexmont6\essai]
"cbSelPoints"="1"
"edCalqTri"="MNT \"final\" C:\\tin"
"lines"="one\ntwo"
"count"=dword:fffffffb
"header"=hex:01,ff,10
@="default"

[Software\Brenlow\vexmont6\essai\sub]
"x"=""
"""


def test_the_text_form_reads_back_every_kind_of_value():
    blocks = parse_reg_text(TEXT)
    assert [key for key, _ in blocks] == ["Software\\Brenlow\\vexmont6\\essai", "Software\\Brenlow\\vexmont6\\essai\\sub"]
    values = blocks[0][1]
    assert values == {
        "cbSelPoints": "1",
        "edCalqTri": 'MNT "final" C:\\tin',
        "lines": "one\ntwo",
        "count": -5,
        "header": b"\x01\xff\x10",
        "": "default",
    }
    assert blocks[1][1] == {"x": ""}


@pytest.mark.parametrize(
    "text, message",
    [
        ('[Software\\x]\n"a"="open', "missing closing quote"),
        ('"a"="1"', "before the first key"),
        ('[Software\\x]\n"a"=12', "unknown value form"),
        ("[Software\\x", "must end with ]"),
    ],
)
def test_unreadable_text_is_a_clear_error(text, message):
    with pytest.raises(SettingsError, match=message):
        parse_reg_text(text)


def test_a_section_answers_by_control_name_without_regard_to_case():
    s = Section("k", {"cbDelCalq": "1", "cbRapport": "0", "Old": "true", "lidens": "12", "edCalqTri": " MNT ", "n": 3})
    assert s.flag("CBDELCALQ") and s.flag("old") and not s.flag("cbRapport") and not s.flag("missing")
    assert s.integer("LIDENS") == 12 and s.integer("missing", 8) == 8
    assert s.text("edcalqtri") == " MNT "
    with pytest.raises(SettingsError, match="not a whole number"):
        Section("k", {"lidens": "x"}).integer("lidens")
    with pytest.raises(SettingsError, match="not a text"):
        s.text("n")


@pytest.mark.parametrize(
    "given, key",
    [
        ("triangulation", PRODUCT_KEY + "\\triangulation"),
        ("courbes\\modeles", PRODUCT_KEY + "\\courbes\\modeles"),
        ("", PRODUCT_KEY),
        ("Software\\Brenlow\\vexmont6", "Software\\Brenlow\\vexmont6"),
        ("\\software\\other\\key\\", "software\\other\\key"),
    ],
)
def test_section_names_and_key_paths(given, key):
    assert section_key(given) == key


NEW_MODEL = "1|5.000|cdn|1|0.000|1|4.000|cdn|2|0.000|1|3.000|cdn|3|0.000|1|2.000|cdn|4|0.000|1|1.000|cdn|5|0.000|"


def test_a_stored_contour_model_reads_as_five_orders():
    model = parse_contour_model("Modèle 1", NEW_MODEL)
    assert model.orders == tuple(ContourOrder(True, 5.0 - k, "cdn", k + 1, 0.0) for k in range(5))
    mixed = parse_contour_model("m", "0|25.000|CN MAJ, A|256|0.500|" + "1|5.000|CN_MIN|0|0.130|" + "x|1|cdn|1|0|" * 3 + "extra|")
    assert mixed.orders[0] == ContourOrder(False, 25.0, "CN MAJ, A", 256, 0.5)
    assert mixed.orders[1] == ContourOrder(True, 5.0, "CN_MIN", 0, 0.13)
    assert not mixed.orders[2].active  # only "1" is a set flag


@pytest.mark.parametrize("data", ["1|5.000|cdn|1|0.000|", NEW_MODEL.replace("4.000", "four")])
def test_a_damaged_contour_model_is_a_clear_error(data):
    with pytest.raises(SettingsError, match="contour model 'bad'"):
        parse_contour_model("bad", data)


@pytest.fixture()
def private(layout, tmp_path):
    return SettingsStore(tool=str(layout["reg"]), store=tmp_path / "settings.db")


def test_the_store_reads_what_vexmont_reg_wrote(private):
    key = PRODUCT_KEY + "\\courbes"
    private.write(key, "modele", "Relief 5/1")
    private.write(key, "effcalq", "1")
    private.write(key + "\\modeles", "Relief 5/1", NEW_MODEL)
    private.write(key + "\\modeles", "autre", NEW_MODEL.replace("cdn", "xx"))
    s = private.section("COURBES")
    assert s.text("modele") == "Relief 5/1" and s.flag("effcalq")
    assert "modeles" not in s.values  # a section's values only, not its sub-keys
    assert private.contour_model("Relief 5/1").orders[0].layer == "cdn"
    assert private.contour_model("AUTRE").orders[0].layer == "xx"
    with pytest.raises(SettingsError, match="not in the store .*autre"):
        private.contour_model("missing")


def test_a_missing_section_is_a_clear_error(private):
    private.write(PRODUCT_KEY, "appname", "vexmont6")
    with pytest.raises(SettingsError, match="no key"):
        private.section("nosuchsection")


def test_the_tool_is_found_from_the_environment_or_refused(monkeypatch, layout, tmp_path):
    monkeypatch.setenv("VX_REG_TOOL", str(layout["reg"]))
    assert find_tool() == str(layout["reg"])
    monkeypatch.setenv("VX_REG_TOOL", str(tmp_path / "none"))
    with pytest.raises(SettingsError, match="not a program"):
        find_tool()
    monkeypatch.delenv("VX_REG_TOOL")
    monkeypatch.setenv("PATH", str(tmp_path))
    monkeypatch.setattr("sys.argv", [str(tmp_path / "vexmont")])
    if not os.environ.get("VX_PREFIX"):
        with pytest.raises(SettingsError, match="VX_REG_TOOL"):
            find_tool()
    (tmp_path / "vexmont-reg").symlink_to(layout["reg"])
    assert os.path.realpath(find_tool()) == os.path.realpath(layout["reg"])


@pytest.mark.parametrize(
    "line, fields",
    [
        ('704 "Pas assez de points" "une bulle"', ["704", "Pas assez de points", "une bulle"]),
        ("705,Nom,vide", ["705", "Nom", "vide"]),
        ('706 "a ""b"" c"', ["706", 'a "b" c']),
        ("707 trois mots ici", ["707", "trois", "mots", "ici"]),
        ('708, "x, y" ,z', ["708", "x, y", "z"]),
    ],
)
def test_language_lines_split_as_comma_text(line, fields):
    assert split_comma_text(line) == fields


def test_engine_texts_come_from_the_language_file_of_the_installation(private, tmp_path):
    (tmp_path / "language.lng").write_text('; texts\n704 "Pas assez de points."\n704 "second"\n', encoding="utf-8")
    (tmp_path / "lang" / "en").mkdir(parents=True)
    (tmp_path / "lang" / "en" / "language.lng").write_bytes(b'704 "Not enough points \xe9."\n')
    private.write(PRODUCT_KEY, "installpath", str(tmp_path))
    private.write(PRODUCT_KEY, "langue", "fr")
    assert engine_text(private, 704, "fallback") == "Pas assez de points."
    assert engine_text(private, 999, "fallback") == "fallback"
    private.write(PRODUCT_KEY, "langue", "en")
    assert engine_text(private, 704, "fallback") == "Not enough points é."  # Windows-1252 file
    private.write(PRODUCT_KEY, "installpath", str(tmp_path / "gone"))
    assert engine_text(private, 704, "fallback") == "fallback"
