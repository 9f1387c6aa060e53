#!/usr/bin/env python3
"""Writes the .eml fixtures of the message-file tests with Python's own email package, a writer
independent of ours. Run from this directory: python3 make_eml.py"""

import email.policy
from email.message import EmailMessage, MIMEPart
from pathlib import Path

OUT = Path(__file__).resolve().parent / "eml"
CRLF = email.policy.SMTP  # CRLF line ends
PNG = bytes.fromhex("89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c489")
PDF = b"%PDF-1.4\n1 0 obj <<>> endobj\ntrailer <<>>\n%%EOF\n"


def save(name, msg, policy=CRLF):
    (OUT / name).write_bytes(msg.as_bytes(policy=policy))


def alternative():
    m = EmailMessage()
    m["From"] = "Jörg Krüger <joerg@example.org>"
    m["To"] = "Anna <anna@example.org>, bert@example.org"
    m["Cc"] = "Team: carla@example.org, dora@example.org;"
    m["Subject"] = "Grüße aus Köln – Bericht zum Treffen am Montag mit allen Beteiligten"
    m["Date"] = "Tue, 03 Mar 2026 09:15:00 +0100"
    m["Message-ID"] = "<alt.1@example.org>"
    m["Importance"] = "high"
    m["Disposition-Notification-To"] = "joerg@example.org"
    m["Return-Path"] = "<bounce@example.org>"
    m.set_content("Hallo Anna,\n\nanbei der Bericht.\n\nGruß\nJörg\n")
    m.add_alternative("<html><body><p>Hallo Anna,</p><p>anbei der <b>Bericht</b>.</p></body></html>\n",
                      subtype="html")
    save("alternative.eml", m)


def related():
    m = EmailMessage()
    m["From"] = "news@example.org"
    m["To"] = "leser@example.org"
    m["Subject"] = "Newsletter"
    m["Date"] = "Wed, 04 Mar 2026 12:00:00 +0000"
    m.set_content("Newsletter als Text\n")
    m.add_alternative('<html><body><img src="cid:logo@example.org"><p>Newsletter</p></body></html>\n',
                      subtype="html")
    html = m.get_payload()[1]
    html.add_related(PNG, maintype="image", subtype="png", cid="<logo@example.org>",
                     filename="logo.png", disposition="inline")
    m.add_attachment(PDF, maintype="application", subtype="pdf", filename="Ärger Übersicht.pdf")
    save("related.eml", m)


def names():
    m = EmailMessage()
    m["From"] = "a@example.org"
    m["Subject"] = "Namen"
    m["Date"] = "Thu, 05 Mar 2026 08:00:00 +0000"
    m.set_content("Anhänge mit Namen\n")
    m.add_attachment(b"2231", maintype="application", subtype="octet-stream",
                     filename=("utf-8", "", "Straße Nr. 5.txt"))
    part = MIMEPart()
    part.set_content(b"encoded word", maintype="application", subtype="octet-stream")
    part.replace_header("Content-Type",
                        'application/octet-stream; name="=?UTF-8?B?w5xiZXJzaWNodC5kYXQ=?="')
    part["Content-Disposition"] = "attachment"
    m.attach(part)
    # The package writes RFC 2231 for the second name; an encoded word is what older mailers
    # write, so the header is put back in that form.
    data = m.as_bytes(policy=CRLF).replace(
        b"name*=utf-8''%C3%9Cbersicht.dat", b'name="=?UTF-8?B?w5w=?= =?UTF-8?B?YmVyc2ljaHQuZGF0?="')
    (OUT / "names.eml").write_bytes(data)


def nameless():
    m = EmailMessage()
    m["From"] = "a@example.org"
    m["Subject"] = "Ohne Namen"
    m["Date"] = "Thu, 05 Mar 2026 08:00:00 +0000"
    m.set_content("Drei Anhänge\n")
    for data in (b"first", b"second", b"third"):
        m.add_attachment(data, maintype="application", subtype="octet-stream")
    for subject in ("Angebot", ""):
        inner = EmailMessage()
        inner["From"] = "b@example.org"
        inner["Subject"] = subject
        inner["Date"] = "Fri, 06 Mar 2026 10:00:00 +0000"
        inner.set_content("innen\n")
        m.add_attachment(inner)
    save("nameless.eml", m)


def signed_smime():
    m = EmailMessage()
    m["From"] = "signer@example.org"
    m["Subject"] = "Signiert"
    m["Date"] = "Sat, 07 Mar 2026 10:00:00 +0000"
    m.make_mixed()
    signed = MIMEPart()
    signed["Content-Type"] = 'multipart/signed; protocol="application/pkcs7-signature"; micalg=sha-256'
    body = MIMEPart()
    body.set_content("Signierter Text\n")
    signed.attach(body)
    sig = MIMEPart()
    sig.set_content(b"\x30\x82signature", maintype="application", subtype="pkcs7-signature",
                    filename="smime.p7s")
    signed.attach(sig)
    m.attach(signed)
    pdf = MIMEPart()
    pdf.set_content(PDF, maintype="application", subtype="pdf", filename="Vertrag.pdf")
    pdf.replace_header("Content-Disposition", 'attachment; filename="Vertrag.pdf"')
    m.attach(pdf)
    save("smime_signed.eml", m)


def signed_pgp():
    m = EmailMessage()
    m["From"] = "signer@example.org"
    m["Subject"] = "PGP"
    m["Date"] = "Sat, 07 Mar 2026 11:00:00 +0000"
    m["Content-Type"] = 'multipart/signed; protocol="application/pgp-signature"; micalg=pgp-sha256'
    body = MIMEPart()
    body.set_content("PGP-Text\n")
    m.attach(body)
    sig = MIMEPart()
    sig.set_content(b"-----BEGIN PGP SIGNATURE-----\n", maintype="application",
                    subtype="pgp-signature", filename="signature.asc")
    m.attach(sig)
    save("pgp_signed.eml", m)


def charsets():
    m = EmailMessage()
    m["From"] = "a@example.org"
    m["Subject"] = "Latin-1"
    m["Date"] = "Sun, 08 Mar 2026 10:00:00 +0000"
    m.set_content("Größe: 5 m²\n", charset="iso-8859-1", cte="quoted-printable")
    save("latin1.eml", m)
    m = EmailMessage()
    m["From"] = "a@example.org"
    m["Subject"] = "日本語"
    m["Date"] = "Sun, 08 Mar 2026 11:00:00 +0000"
    m.set_content("こんにちは世界\n", charset="shift_jis", cte="base64")
    save("shift_jis.eml", m)


def bare_lf():
    m = EmailMessage()
    m["From"] = "lf@example.org"
    m["To"] = "b@example.org"
    m["Subject"] = "Nur LF"
    m["Date"] = "Mon, 09 Mar 2026 10:00:00 +0000"
    m.set_content("Zeile 1\nZeile 2\n")
    save("bare_lf.eml", m, email.policy.default)


def chain():
    inner = None
    for n in range(10, 0, -1):
        m = EmailMessage()
        m["From"] = f"level{n}@example.org"
        m["Subject"] = f"Ebene {n}"
        m["Date"] = "Tue, 10 Mar 2026 10:00:00 +0000"
        m.set_content(f"Nachricht {n}\n")
        if inner is not None:
            m.add_attachment(inner)
        inner = m
    save("chain10.eml", inner)


def two_nested():
    m = EmailMessage()
    m["From"] = "outer@example.org"
    m["Subject"] = "Zwei"
    m["Date"] = "Wed, 11 Mar 2026 10:00:00 +0000"
    m.set_content("außen\n")
    for n in (1, 2):
        inner = EmailMessage()
        inner["From"] = f"inner{n}@example.org"
        inner["Subject"] = f"Innen {n}"
        inner["Date"] = "Wed, 11 Mar 2026 09:00:00 +0000"
        inner.set_content(f"innen {n}\n")
        inner.add_attachment(f"Daten {n}".encode(), maintype="text", subtype="csv",
                             filename=f"daten{n}.csv")
        m.add_attachment(inner)
    save("two_nested.eml", m)


def html_only():
    m = EmailMessage()
    m["From"] = "h@example.org"
    m["Subject"] = "Nur HTML"
    m["Date"] = "Thu, 12 Mar 2026 10:00:00 +0000"
    m.set_content("<p>Hallo</p><p>Welt &amp; mehr</p>\n", subtype="html")
    save("html_only.eml", m)


def main():
    OUT.mkdir(exist_ok=True)
    alternative()
    related()
    names()
    nameless()
    signed_smime()
    signed_pgp()
    charsets()
    bare_lf()
    chain()
    two_nested()
    html_only()
    (OUT / "no_header.txt").write_bytes(b"Hello\n")


if __name__ == "__main__":
    main()
