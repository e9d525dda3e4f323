#!/usr/bin/env python3
"""Compressed and archived inputs, end to end: each made here with python's own
modules (zstd with the zstd command, else the zstandard module), split by the
built program in a fresh folder, and its files compared byte for byte with those
of the same text given plain.

usage: packed_inputs_test.py CIFSPLIT EXAMPLE_CIF
"""
import bz2
import gzip
import io
import lzma
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile
import time
import unittest
import zipfile
import zlib

PROGRAM = None
TEXT = None  # a multi-block CIF input


def zstd_compress(data):
    """The zstd stream of `data`, or None when nothing here makes one."""
    if shutil.which("zstd"):
        return subprocess.run(["zstd", "-q", "-c"], input=data, stdout=subprocess.PIPE, check=True).stdout
    try:
        import zstandard
    except ImportError:
        return None
    return zstandard.ZstdCompressor().compress(data)


def tar_of(members):
    """A tar of (name, bytes) members; a name ending in '/' is a folder."""
    out = io.BytesIO()
    with tarfile.open(fileobj=out, mode="w", format=tarfile.USTAR_FORMAT) as tar:
        for name, data in members:
            info = tarfile.TarInfo(name.rstrip("/"))
            if name.endswith("/"):
                info.type = tarfile.DIRTYPE
                tar.addfile(info)
            else:
                info.size = len(data)
                tar.addfile(info, io.BytesIO(data))
    return out.getvalue()


def zip_of(members, method=zipfile.ZIP_DEFLATED):
    out = io.BytesIO()
    with zipfile.ZipFile(out, "w", method) as z:
        for name, data in members:
            z.writestr(name, data)
    return out.getvalue()


def run(files, arguments, stdin=None, program=None):
    """Runs the program (or `program`) in a fresh folder holding `files`;
    returns its status, standard error and the files it made."""
    with tempfile.TemporaryDirectory() as folder:
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
        done = subprocess.run([program or PROGRAM] + arguments, cwd=folder, input=stdin, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        made = {}
        for name in sorted(os.listdir(folder)):
            if name not in files:
                with open(os.path.join(folder, name), "rb") as f:
                    made[name] = f.read()
        return done.returncode, done.stderr.decode(), made


def other_text():
    """A second input, its blocks named apart from TEXT's."""
    return TEXT.replace(b"data_", b"data_other_")


class CompressedInputs(unittest.TestCase):
    def test_each_compression_reads_as_its_text(self):
        status, err, plain = run({"in.cif": TEXT}, ["-v", "in.cif"])
        self.assertEqual(status, 0, err)
        streams = {
            "gzip": gzip.compress(TEXT),
            "bzip2": bz2.compress(TEXT),
            "xz": lzma.compress(TEXT),
            "zstd": zstd_compress(TEXT),
        }
        for kind, stream in streams.items():
            with self.subTest(kind):
                if stream is None:
                    self.skipTest("zstd: neither the zstd command nor python's zstandard module is here")
                # Known by the first bytes, not the name: a name that says nothing.
                status, err_packed, made = run({"in.cif": stream}, ["-v", "in.cif"])
                self.assertEqual((status, err_packed, made), (0, err, plain))

    def test_standard_input_and_an_input_name(self):
        # {input} of x.cif.gz is x; standard input is read as a file is.
        status, err, made = run({"x.cif.gz": gzip.compress(TEXT)}, ["--name", "{input}-{n}.cif", "x.cif.gz"])
        self.assertEqual(status, 0, err)
        self.assertEqual(sorted(made), ["x-1.cif", "x-2.cif"])
        _, _, plain = run({"in.cif": TEXT}, ["in.cif"])
        status, err, made = run({}, ["-"], stdin=lzma.compress(TEXT))
        self.assertEqual((status, made), (0, plain), err)

    def test_a_damaged_stream_names_the_input_and_keeps_the_files_before(self):
        # Stored, not compressed: the cut falls where it is made.
        text = b"".join(TEXT.replace(b"data_first", b"data_first%d" % i) for i in range(100))
        stream = gzip.compress(text, compresslevel=0)
        status, err, made = run({"cut.cif.gz": stream[: len(stream) // 2]}, ["cut.cif.gz"])
        self.assertEqual(status, 1)
        last = "%d.cif" % len(made)
        self.assertEqual(err, "cifsplit: cannot read 'cut.cif.gz': truncated gzip input; %s is incomplete\n" % last)
        _, _, whole = run({"in.cif": text}, ["in.cif"])
        self.assertGreater(len(made), 10)
        for name in made:
            if name != last:
                self.assertEqual(made[name], whole[name], name)

        # A byte of the text, of its CRC or of its length changed: each is
        # found, though the text inflates (libarchive's own gzip reader takes them).
        for at, why in [(None, "incorrect data check"), (-8, "incorrect data check"),
                        (-4, "incorrect length check")]:
            with self.subTest(why=why, at=at):
                damaged = bytearray(gzip.compress(TEXT, mtime=0))
                damaged[len(damaged) // 2 if at is None else at] ^= 0x01
                status, err, made = run({"bad.gz": bytes(damaged)}, ["bad.gz"])
                self.assertEqual((status, err, made),
                                 (1, "cifsplit: cannot read 'bad.gz': damaged gzip stream: %s\n" % why, {}))

    def test_gzip_members_one_after_another(self):
        # As gzip reads them; bytes after the last member that begin no other are left.
        _, _, plain = run({"in.cif": TEXT + TEXT}, ["in.cif"])
        stream = gzip.compress(TEXT) + gzip.compress(TEXT)
        for name, data in {"two.gz": stream, "padded.gz": stream + bytes(512)}.items():
            with self.subTest(name):
                status, err, made = run({name: data}, [name])
                self.assertEqual((status, err, made), (0, "", plain))

    def test_finished_files_go_out_before_a_read_that_waits(self):
        # A gzip stream on a pipe, flushed after two whole inputs' text: the
        # files of the blocks closed so far are there while the program waits.
        with tempfile.TemporaryDirectory() as folder:
            program = subprocess.Popen([PROGRAM, "-"], cwd=folder, stdin=subprocess.PIPE, stderr=subprocess.PIPE)
            deflate = zlib.compressobj(wbits=31)
            program.stdin.write(deflate.compress(TEXT + TEXT) + deflate.flush(zlib.Z_SYNC_FLUSH))
            program.stdin.flush()
            deadline = time.monotonic() + 10
            while not os.path.exists(os.path.join(folder, "3.cif")) and time.monotonic() < deadline:
                time.sleep(0.02)
            there = sorted(n for n in os.listdir(folder) if not n.startswith("."))
            program.stdin.write(deflate.flush())
            program.stdin.close()
            err = program.stderr.read().decode()
            self.assertEqual(program.wait(), 0, err)
            self.assertEqual(there, ["1.cif", "2.cif", "3.cif"])

    def test_a_member_compressed_again_is_not_opened(self):
        status, err, made = run({"a.tar": tar_of([("in.cif", gzip.compress(TEXT))])}, ["a.tar"])
        self.assertEqual((status, err, made), (1, "cifsplit: no data block to split in 'a.tar:in.cif'\n", {}))


class TheModule(unittest.TestCase):
    def test_loaded_only_for_a_compressed_input(self):
        # A copy of the program alone, without its modules: a plain input
        # needs none, a compressed one names the module it cannot load.
        with tempfile.TemporaryDirectory() as folder:
            alone = os.path.join(folder, "cifsplit")
            shutil.copy(PROGRAM, alone)
            _, _, plain = run({"in.cif": TEXT}, ["in.cif"])
            status, err, made = run({"in.cif": TEXT}, ["in.cif"], program=alone)
            self.assertEqual((status, err, made), (0, "", plain))
            status, err, made = run({"in.cif.gz": gzip.compress(TEXT)}, ["in.cif.gz"], program=alone)
            self.assertEqual((status, made), (1, {}))
            self.assertTrue(err.startswith("cifsplit: cannot load the reader of compressed inputs '%s/" % folder), err)
            self.assertTrue(err.endswith("/cifsplit-archive.so': cannot open shared object file: "
                                         "No such file or directory\n"), err)


class Archives(unittest.TestCase):
    MEMBERS = None

    def setUp(self):
        # In archive order; only regular members whose names end in .cif, in any case.
        self.members = [
            ("notes.txt", b"data_not_read\n"),
            ("sub/", b""),
            ("sub/first.cif", TEXT),
            ("sub/skip.cif.bak", TEXT),
            ("SECOND.CIF", other_text()),
        ]
        status, self.plain_err, self.plain = run({"first.cif": TEXT, "SECOND.CIF": other_text()},
                                                 ["-v", "first.cif", "SECOND.CIF"])
        self.assertEqual(status, 0, self.plain_err)

    def expected_err(self, archive):
        return (self.plain_err.replace("first.cif", archive + ":sub/first.cif")
                .replace("SECOND.CIF", archive + ":SECOND.CIF"))

    def test_each_member_is_an_input(self):
        archives = {
            "a.tar": tar_of(self.members),
            "a.tar.gz": gzip.compress(tar_of(self.members)),
            "a.tar.xz": lzma.compress(tar_of(self.members)),
            "a.zip": zip_of([m for m in self.members if not m[0].endswith("/")]),
            "stored.zip": zip_of([m for m in self.members if not m[0].endswith("/")], zipfile.ZIP_STORED),
        }
        for name, archive in archives.items():
            with self.subTest(name):
                status, err, made = run({name: archive}, ["-v", name])
                self.assertEqual((status, err, made), (0, self.expected_err(name), self.plain))
        with self.subTest("standard input"):
            status, err, made = run({}, ["-v", "-"], stdin=archives["a.tar.gz"])
            self.assertEqual((status, err, made), (0, self.expected_err("standard input"), self.plain))

    def test_one_archive_is_named_in_every_report(self):
        # A member in a folder and one at the top: {input} is the member's
        # name alone, never the archive's.
        archive = tar_of([("sub/first.cif", TEXT), ("second.cif", other_text())])
        status, err, made = run({"a.tar": archive}, ["-v", "--manifest=m.tsv", "--removed=r.tsv",
                                                    "--name", "{input}_{n}.cif", "a.tar"])
        self.assertEqual(status, 0, err)
        files = ["first_1.cif", "first_2.cif", "second_3.cif", "second_4.cif"]
        self.assertEqual(sorted(made), sorted(files + ["m.tsv", "r.tsv"]))
        self.assertEqual([line.split(" line ")[0] for line in err.splitlines()[:-1]],
                         [f + ": a.tar:" + ("sub/first.cif" if f.startswith("first") else "second.cif")
                          for f in files])
        manifest = [row.split("\t")[:2] for row in made["m.tsv"].decode().splitlines()[1:]]
        self.assertEqual({(file, input) for file, input in manifest},
                         {("first_1.cif", "a.tar:sub/first.cif"), ("first_2.cif", "a.tar:sub/first.cif"),
                          ("second_3.cif", "a.tar:second.cif"), ("second_4.cif", "a.tar:second.cif")})
        removed = [row.split("\t")[:2] for row in made["r.tsv"].decode().splitlines()[1:]]
        self.assertEqual({(file, input) for file, input in removed},
                         {("", "a.tar:sub/first.cif"), ("first_1.cif", "a.tar:sub/first.cif"),
                          ("", "a.tar:second.cif"), ("second_3.cif", "a.tar:second.cif")})

    def test_an_archive_without_a_cif_member(self):
        for name, archive in {"none.zip": zip_of([("notes.txt", b"data_x\n")]),
                              "empty.tar": tar_of([])}.items():
            with self.subTest(name):
                status, err, made = run({name: archive}, [name])
                self.assertEqual((status, err, made), (1, "cifsplit: no data block to split in '%s'\n" % name, {}))

    def test_a_damaged_member_fails_and_the_members_before_stay(self):
        tar = tar_of([("first.cif", TEXT), ("second.cif", other_text()), ("third.cif", TEXT)])
        # Cut inside the second member's data.
        cut = tar[: 512 * 2 + len(TEXT) // 512 * 512 + 512 + 1024]
        status, err, made = run({"cut.tar": cut}, ["cut.tar"])
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("cifsplit: cannot read 'cut.tar:second.cif': "), err)
        _, _, first = run({"first.cif": TEXT}, ["first.cif"])
        self.assertEqual({n: made[n] for n in first}, first)

        z = bytearray(zip_of([("first.cif", TEXT), ("second.cif", other_text())], zipfile.ZIP_STORED))
        at = z.rindex(b"data_other_")  # in the second member's stored text: its CRC fails
        z[at] ^= 0x20
        status, err, made = run({"bad.zip": bytes(z)}, ["bad.zip"])
        self.assertEqual(status, 1)
        self.assertTrue(err.startswith("cifsplit: cannot read 'bad.zip:second.cif': "), err)
        self.assertEqual({n: made[n] for n in first}, first)

    def test_an_archive_s_last_files_are_told_before_a_fifo_is_opened(self):
        # The FIFO after the archive may keep the run waiting for a writer:
        # every file of the archive is listed by then.
        with tempfile.TemporaryDirectory() as folder:
            with open(os.path.join(folder, "a.tar"), "wb") as f:
                # Large enough that the writer is still at work when the archive ends.
                f.write(tar_of([("first.cif", TEXT * 50), ("second.cif", other_text() * 50)]))
            os.mkfifo(os.path.join(folder, "later.cif"))
            program = subprocess.Popen([PROGRAM, "--manifest=m.tsv", "a.tar", "later.cif"], cwd=folder,
                                       stderr=subprocess.PIPE)
            rows = 1 + 50 * self.plain_err.count(" line ")  # the header, and a row a block
            told = 0
            deadline = time.monotonic() + 10
            while told < rows and time.monotonic() < deadline:
                time.sleep(0.02)
                try:
                    with open(os.path.join(folder, "m.tsv")) as f:
                        told = len(f.read().splitlines())
                except FileNotFoundError:
                    pass  # the run has not begun yet
            with open(os.path.join(folder, "later.cif"), "wb") as f:
                f.write(other_text().replace(b"data_", b"data_later_"))
            err = program.stderr.read().decode()
            self.assertEqual(program.wait(), 0, err)
            self.assertEqual(told, rows)

    def test_with_keep_going_a_damaged_input_fails_alone(self):
        # The damaged member's files go, the rest of its archive is skipped,
        # and the next input takes on its numbers: as if it had never been.
        # The members before the damage stay.
        tar = tar_of([("first.cif", TEXT), ("second.cif", other_text()), ("third.cif", TEXT)])
        cut = tar[: 512 * 2 + len(TEXT) // 512 * 512 + 512 + 1024]
        after = TEXT.replace(b"data_", b"data_after_")
        plain = {"first.cif": TEXT, "again.cif": TEXT, "after.cif": after}
        for name, damaged, kept in [("cut.tar", cut, ["again.cif"]),
                                    ("cut.cif.gz", gzip.compress(other_text())[:-9], []),
                                    ("none.zip", zip_of([("notes.txt", b"data_x\n")]), [])]:
            with self.subTest(name):
                _, _, expected = run(plain, ["first.cif"] + kept + ["after.cif"])
                inputs = ["first.cif", name, "after.cif"]
                status, err, made = run({"first.cif": TEXT, name: damaged, "after.cif": after}, ["-k"] + inputs)
                self.assertEqual(status, 1, err)
                lines = err.splitlines()
                # Each member is an input of its own.
                self.assertEqual(lines[-1], "cifsplit: 1 of %d inputs failed" % (3 + len(kept)), err)
                self.assertEqual(len(lines), 2, err)
                self.assertEqual(made, expected)


def main():
    global PROGRAM, TEXT
    PROGRAM = os.path.abspath(sys.argv[1])
    with open(sys.argv[2], "rb") as f:
        TEXT = f.read()
    unittest.main(argv=sys.argv[:1], verbosity=2)


if __name__ == "__main__":
    main()
