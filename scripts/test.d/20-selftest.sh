#!/usr/bin/env bash
# "--selftest" passes every check, in order, and leaves the user's configuration alone: HOME and
# XDG_CONFIG_HOME point at an empty directory that must still be empty afterwards.
set -uo pipefail
home=$(mktemp -d "$ORVL_TEST_RUN_DIR/selftest-home-XXXXXX")
out="$ORVL_TEST_RUN_DIR/selftest.out"
HOME="$home" XDG_CONFIG_HOME="$home" "$BUILD_DIR/Orvalune" --selftest >"$out" 2>&1
rc=$?
cat "$out"
fail=0
[ $rc -eq 0 ] || { echo "selftest: exit code $rc, expected 0"; fail=1; }
tail -n 1 "$out" | grep -qx 'Alles in Ordnung\.' || { echo "selftest: no \"Alles in Ordnung.\""; fail=1; }
if [ -n "$(ls -A "$home")" ]; then
  echo "selftest: the configuration directory was touched:"
  ls -laR "$home"
  fail=1
fi

# Every check's line begins as expected, in this order; a check that went missing, moved or
# changed its text fails here even when all the others pass.
expected=(
  "Alles aus: groesste Abweichung "
  "Effekt-Anteil 0 % bei vollem Hall/Echo/Chorus: groesste Abweichung "
  "Tonhoehe +12 Halbtoene: 440 Hz -> "
  "Tonhoehe -12 Halbtoene: 440 Hz -> "
  "Tonhoehe +7 Halbtoene: 440 Hz -> "
  "Tiefpass 2 kHz: 200 Hz "
  "Echo: erstes Echo nach "
  "Hall: nach 3 s um "
  "Alles voll, Rauschen 0 dBFS, 10 s: Spitze "
  "Dasselbe mit Limiter AUS: Spitze "
  "Voreinstellungen (15) mit lautem Ton: "
  "Speichern/Laden: 16 Namen in fremden Schriften unveraendert zurueck  "
  "Name aus 500 Zeichen: auf 32 Zeichen gekuerzt, gueltiges UTF-8  "
  "Steuer-, Richtungs- und kaputte Zeichen entfernt: \"Normalgnp.exe(X\"  "
  "Leerraum gestutzt und zusammengefasst  "
  "Praeparierte Datei (NaN, 1e999, Riesenzahlen, 300 Saetze mit Muell): nichts davon uebernommen  "
  "150 Saetze mit 500-Zeichen-Namen: 100 uebernommen, alle <= 32 Zeichen, keine doppelt  "
  "Alte Datei (35 Felder) gelesen: Ausgang -3.0 dB, Limiter an  "
  "Absturz beim Speichern: Sicherung geladen (Hall-Mix 0.77)  "
  "400 zerstoerte Dateien (Bitfehler, abgeschnitten, Zufall, 2 MiB): sauber abgefangen  "
  "Begrenzer: 3.0 -> "
  "Spektrum  1000 Hz Vollaussteuerung: staerkstes Band "
  "Spektrum   100 Hz Vollaussteuerung: staerkstes Band "
  "Spektrum  8000 Hz Vollaussteuerung: staerkstes Band "
  "Versiegeln: hin und zurueck OK, geaendertes Byte erkannt OK  "
)
mapfile -t checks < <(grep -E '  (OK|FEHLER)$' "$out")
if [ ${#checks[@]} -ne ${#expected[@]} ]; then
  echo "selftest: ${#checks[@]} checks printed, expected ${#expected[@]}"
  fail=1
fi
for i in "${!expected[@]}"; do
  if [[ "${checks[$i]:-}" != "${expected[$i]}"* ]]; then
    echo "selftest: check $((i + 1)) is \"${checks[$i]:-}\", expected it to begin \"${expected[$i]}\""
    fail=1
  fi
done
grep -q '^        Hall voll (Mix 100 %) gegen Original: ' "$out" ||
  { echo "selftest: the reverb's level line is missing"; fail=1; }
exit $fail
