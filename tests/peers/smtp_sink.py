"""The SMTP sink's handler for aiosmtpd (tests/peers/up): logs every message it accepts with its
envelope, so that tests can check the sender and the recipients a server handed over, Bcc
included, which the message text itself does not show."""

import sys


class EnvelopeLog:
    async def handle_DATA(self, server, session, envelope):
        content = envelope.original_content or envelope.content or b""
        if isinstance(content, bytes):
            content = content.decode("utf-8", errors="replace")
        lines = [
            "---------- MESSAGE FOLLOWS ----------",
            "X-MailFrom: " + (envelope.mail_from or ""),
            "X-MailOptions: " + " ".join(envelope.mail_options),
            "X-RcptTo: " + ", ".join(envelope.rcpt_tos),
            content.replace("\r\n", "\n").rstrip("\n"),
            "------------ END MESSAGE ------------",
        ]
        print("\n".join(lines), file=sys.stdout, flush=True)
        return "250 OK"
