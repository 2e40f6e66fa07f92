#!/usr/bin/env python3
"""Writes the seed inputs of the fuzz targets into corpus/<target>/seed-*, from the vectors
of the unit tests (tests/mdap, tests/business, tests/framework). Inputs that a fuzz run found
are kept beside them as corpus/<target>/found-*. Run again after changing a vector:

    tests/fuzz/makeseeds.py [--image IMAGE]

--image adds an image file and its first half (nerovia-devsim --write-image --image-size 512
writes a small one)."""

import argparse
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def checksum(data: bytes) -> bytes:
    s = 0
    for c in data:
        s ^= c
    return b"%02X" % s


def sealed(data: bytes) -> bytes:
    return data + checksum(data)


def write(target: str, name: str, data: bytes) -> None:
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "seed-" + name), "wb") as f:
        f.write(data)


def mdap():
    good = b"REPLY-INFO MDAP/1.1\r\nANT-ID:A1\r\nSEQ-NR:1 DONE\r\nTO-HOST:10.0.0.1:4000\r\n"
    write("mdapreply", "info", sealed(good))
    write("mdapreply", "upper-checksum", b"REPLY-INFO MDAP/1.1\r\nANT-ID:A2\r\n7A")
    write("mdapreply", "v10", sealed(b"REPLY-INFO MDAP/1.0\r\nANT-ID:A1\r\n"))
    write("mdapreply", "status", sealed(b"REPLY-EXEC-CLI MDAP/1.2\r\nANT-ID:A1\r\nSEQ-NR:-5\r\n"))
    # A content in three pieces, as tst_mdapclient's "three" script sends it.
    whole = sealed(b"alpha-beta-gamma")
    pieces = [whole[:6], whole[6:11], whole[11:]]
    datagrams = []
    for i, piece in enumerate(pieces, 1):
        seq = b"%d DONE" % i if i == 3 else b"%d" % i
        datagrams.append(sealed(b"REPLY-DOWNLOAD-FILE MDAP/1.1\r\nANT-ID:A1\r\nSEQ-NR:" + seq
                                + b"\r\nTO-HOST:10.0.0.1:4000\r\n\r\n" + piece))
    write("mdapreply", "three-pieces", b"\0".join(datagrams))
    encoded = b"AAEC/v8="
    write("mdapreply", "base64", sealed(b"REPLY-DOWNLOAD-FILE MDAP/1.1\r\nANT-ID:A1\r\nSEQ-NR:1 DONE"
                                        b"\r\nENC-BASE64:1\r\n\r\n" + sealed(encoded)))
    write("mdapreply", "search", sealed(b"REPLY-ANT-SEARCH MDAP/1.1\r\nANT-ID:NVSIM0001\r\n"
                                        b"ANT-NAME:Scripted modem\r\n"))
    for name, text in {"plain": b"AAEC/v8=", "lines": b"QUJD\r\nREVG\r\n", "pad1": b"QUI=",
                       "bad": b"!!!!", "empty": b""}.items():
        write("base64", name, text)
    write("base64", "bytes", bytes(range(256)))


def bootp_request(chaddr=bytes.fromhex("0012a3b4c5d6"), device=b"CP0712AB1234", flags=0x04,
                  terminate=True, total=300):
    b = bytearray(300)
    b[0], b[1], b[2] = 1, 1, 6
    b[4:8] = struct.pack(">I", 0x12345678)
    b[28:28 + len(chaddr)] = chaddr
    b[108:116] = b"VTL2400W"
    sub = bytearray(b"NV")
    records = [(5, bytes.fromhex("abcd")), (6, bytes([2]) + bytes.fromhex("0203")),
               (7, bytes([flags])), (8, device.ljust(16, b"\0")[:16]), (9, bytes.fromhex("0107")),
               (10, bytes.fromhex("0102030405060708090a0b0c")),
               (11, bytes.fromhex("0502000801000000")), (12, bytes([255]))]
    for tag, data in records:
        sub.append(tag)
        sub += data
    if terminate:
        sub.append(255)
    vendor = bytes.fromhex("63825363") + bytes([43, len(sub)]) + bytes(sub) + bytes([255])
    b[236:236 + min(len(vendor), 64)] = vendor[:64]
    return bytes(b[:total]) if total <= 300 else bytes(b) + bytes(total - 300)


def bootp():
    write("bootp", "bootloader", bootp_request())
    write("bootp", "flags-24", bootp_request(flags=0x24))
    write("bootp", "unterminated", bootp_request(terminate=False))
    write("bootp", "short", bootp_request(total=240))
    reply = bytearray(bootp_request())
    reply[0] = 2
    reply[16:20] = bytes([10, 77, 0, 67])
    reply[20:24] = bytes([10, 77, 0, 64])
    reply[236:300] = bytes.fromhex("63825363") + bytes([1, 4, 255, 255, 255, 0, 12, 6]) \
        + b"VTL240" + bytes([255]) + bytes(64 - 19)
    write("bootp", "reply", bytes(reply))


def tftp_rrq(name=b"VTL2400W_5.2.0.8.1.bin", mode=b"octet", options=b""):
    return b"\0\x01" + name + b"\0" + mode + b"\0" + options


def tftp():
    write("tftppacket", "rrq", tftp_rrq())
    write("tftppacket", "rrq-bsize", tftp_rrq(options=b"BSIZE\x001468\0"))
    write("tftppacket", "rrq-blksize", tftp_rrq(mode=b"netascii", options=b"blksize\x001024\0"))
    write("tftppacket", "data", b"\0\x03\0\x01" + b"x" * 512)
    write("tftppacket", "ack", b"\0\x04\0\x05")
    write("tftppacket", "error", b"\0\x05\0\x01File not found\0")
    write("tftppacket", "oack", b"\0\x06BSIZE\x001024\0")

    def frame(control, packet):
        return bytes([control, len(packet)]) + packet

    ack = lambda n: b"\0\x04" + struct.pack(">H", n)
    # [image size selector] then frames: the request, then what the client answers.
    write("tftptxn", "two-blocks", bytes([2]) + frame(0, tftp_rrq()) + frame(0, ack(1))
          + frame(0, ack(2)) + frame(0, ack(3)))
    write("tftptxn", "oack", bytes([3]) + frame(0, tftp_rrq(options=b"BSIZE\x001024\0"))
          + frame(0, ack(0)) + frame(0, ack(1)) + frame(0, ack(2)))
    write("tftptxn", "stranger-and-timeouts", bytes([1]) + frame(0, tftp_rrq()) + frame(1, ack(1))
          + frame(2, b"") + frame(2, b"") + frame(0, ack(1)) + frame(0, b"\0\x05\0\0stop\0"))


def image(path):
    if path and os.path.exists(path):
        with open(path, "rb") as f:
            whole = f.read()
        write("bootloaderimage", "devsim", whole[:8192])
        write("bootloaderimage", "devsim-cut", whole[:len(whole) // 2])
    write("bootloaderimage", "short", b"\0" * 64)


def configuration():
    sample = b"""<?xml version="1.0"?>
<Configuration>
  <Expert>1</Expert>
  <AutoRun>yes</AutoRun>
  <group>
    <expert>2</expert>
    <inner><deep>found</deep></inner>
    <item name="first">one</item>
    <item name="second">two</item>
  </group>
  <title>tr("Welcome")</title>
  <localization>
    <set language="DE">
      <message><source>Welcome</source><translation>Willkommen</translation></message>
    </set>
  </localization>
</Configuration>
"""
    paths = b"Expert|group/expert|item[@name='second']|//expert|/configuration/expert|" \
            b"group//inner///deep|item[@name=second]|title"
    write("configuration", "sample", paths + b"\n" + sample)
    write("configuration", "broken", b"a|b\n<configuration>\n<a>1</a>\n<b></c>\n</configuration>")


def deviceinfo():
    write("deviceinfo", "devsim", b"_PROD_FRIENDLY_NAME:Nerovia modem\r\n_BOARD_NAME:VTL2400W\r\n"
          b"_BUILD:5.3.1.2.0\r\n_BUILDVARIANT:BE\r\n_TPVERSION:1.2\r\n_MACADDR:00-0E-50-4E-56-01\r\n"
          b"_VERSION_SEA:0x107\r\n_VERSION_BOOTLOADER:2.2.3\r\nIP_MAIN:10.77.0.2\r\n"
          b"CONF_DATE:2024-01-01\r\n_PRL:1\r\n_FIA:0\r\n")
    write("deviceinfo", "short", b"_BUILD:6.1\r\nIP_MAIN:10.0.0.2")


def simrequest():
    write("simrequest", "search", sealed(b"ANT-SEARCH MDAP/1.1\r\n"))
    write("simrequest", "info", sealed(b"INFO MDAP/1.1\r\nSEQ-NR:1\r\nTO-ANT:NVSIM0001\r\n"
                                       b"USER-ID:admin\r\nUSER-PWD:secret\r\n"))
    text = sealed(b"line one\r\n")
    write("simrequest", "upload", sealed(b"UPLOAD-FILE MDAP/1.2\r\nSEQ-NR:1 DONE\r\n"
                                         b"TO-ANT:NVSIM0001\r\nFILE-NAME:user.ini\r\n\r\n" + text))
    write("simrequest", "resend", sealed(b"RESEND-EXEC-CLI MDAP/1.1\r\nSEQ-NR:2\r\n"
                                         b"TO-ANT:NVSIM0001\r\nCLI-CMD:system reboot\r\n"))
    write("simrequest", "reply", sealed(b"REPLY-INFO MDAP/1.1\r\nANT-ID:A1\r\n"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--image")
    args = parser.parse_args()
    mdap()
    bootp()
    tftp()
    image(args.image)
    configuration()
    deviceinfo()
    simrequest()
