#!/bin/sh
# Writes the seed corpus: small real installers made by the packer behind a tiny stub.
# usage: fuzz/make_corpus.sh PATH-TO-trawlix-pack
set -eu
pack=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
printf 'MZ stub of a test installer\n' >"$work/stub"
printf 'A sample file of the Trawlix test installer.\n' >"$work/readme.txt"
printf 'Licence: this is only a sample.\n' >"$work/license.txt"
: >"$work/empty.dat"
head -c 20000 /dev/zero >"$work/zeros.bin"
# Bytes that deflate can't shrink, the same on every run.
awk 'BEGIN { s = 1; for (i = 0; i < 300; i++) { s = (s * 1103515245 + 12345) % 2147483648; printf "%c", 33 + s % 90 } }' >"$work/noise.bin"
mkdir -p "$here/corpus"
# create refuses to make a package of no members: this one is written by hand.
python3 - "$work/stub" "$here/corpus/stub-only" <<'EOF_PY'
import struct, sys, zlib
stub = open(sys.argv[1], "rb").read()
body = stub + struct.pack("<4I32s", 0, len(stub), len(stub), 0, b"setup.exe") + bytes(4)
open(sys.argv[2], "wb").write(body + struct.pack("<I", zlib.crc32(body)))
EOF_PY
# Seeds carry a few files, not the product's whole payload.
pack() { "$pack" create --allow-missing-targets "$@"; }
pack -o "$here/corpus/one-member" --stub "$work/stub" "$work/readme.txt"
pack -o "$here/corpus/three-members" --stub "$work/stub" "$work/readme.txt" \
    "$work/license.txt" "Form.TXT=$work/readme.txt"
pack -o "$here/corpus/empty-member" --stub "$work/stub" "$work/empty.dat" "$work/readme.txt"
pack -o "$here/corpus/zeros-and-noise" --stub "$work/stub" "$work/zeros.bin" "$work/noise.bin"
# A signed one, where the Windows toolchain and osslsigncode are there: the signing tests' PE stub,
# signed with a throw-away certificate.
if command -v i686-w64-mingw32-gcc >/dev/null && command -v osslsigncode >/dev/null; then
    i686-w64-mingw32-gcc -Os -s -o "$work/stub.exe" "$here/../tests/support/pe_stub.c"
    pack -o "$work/one-member.exe" --stub "$work/stub.exe" "$work/readme.txt"
    openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
        -subj "/CN=Trawlix fuzz seed" -days 2 2>/dev/null
    osslsigncode sign -certs "$work/cert.pem" -key "$work/key.pem" -n Trawlix \
        -in "$work/one-member.exe" -out "$work/signed" >/dev/null
    cp "$work/signed" "$here/corpus/signed-one-member"
fi
# The pieces target's seeds: a byte for the piece size (256 << n), the length claimed, a stream
# with points (full flushes), with markers that are not (sync flushes), or stored data.
python3 - "$here/corpus-pieces" <<'EOF_PY'
import os, random, struct, sys, zlib
out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(7)
words = [b"spider ", b"web ", b"crawl ", b"index\n", b"link ", b"page "]
text = b"".join(rng.choice(words) for _ in range(4000))[:20000]
noise = bytes(rng.randrange(256) for _ in range(9000))
def stream(data, every, flush, level=9):
    z = zlib.compressobj(level, zlib.DEFLATED, 15, 9)
    parts = [z.compress(data[i:i + every]) + z.flush(flush) for i in range(0, len(data), every)]
    return b"".join(parts) + z.flush(zlib.Z_FINISH)
def seed(name, shift, data, body):
    with open(os.path.join(out, name), "wb") as f:
        f.write(bytes([shift]) + struct.pack("<I", len(data)) + body)
seed("text-points", 2, text, stream(text, 1024, zlib.Z_FULL_FLUSH))
seed("text-sync-markers", 2, text, stream(text, 1024, zlib.Z_SYNC_FLUSH))
seed("noise-stored", 0, noise, stream(noise, 700, zlib.Z_SYNC_FLUSH, 0))
seed("zeros-points", 4, bytes(65536), stream(bytes(65536), 4096, zlib.Z_FULL_FLUSH))
EOF_PY
