#!/usr/bin/python3
"""FTP server for the tests: pyftpdlib on 127.0.0.1, a free port.

Prints the port on the first line of standard output once it listens, then
serves until it is killed. File names are kept byte for byte
(surrogateescape), so CP1251 names arrive on disk as the client sent them.

Switches make it behave like other servers or like a broken one:
  --refuse-size         SIZE is answered "502 Command not implemented."
  --refuse-port         PORT is answered "500 Active mode is disabled."
  --mkd-reply TEXT      a failed MKD is answered TEXT (e.g. "550 Create
                        directory operation failed.") instead of pyftpdlib's
  --drop-at-quit        QUIT closes the connection without a reply
  --lose-half-once      the first SIZE of an existing file cuts the file to
                        half its length first, as a broken-off transfer would
  --size-busy-once      the first SIZE of an existing file is answered
                        "451 Try again." (the file is left as it is)
  --size-of-existing R  every SIZE of an existing file is answered R (e.g.
                        "550 No such file." or "213 0")
  --reply-delay SECS    every reply is sent SECS seconds late
  --refuse-append-existing
                        APPE to a file that exists is answered "451
                        Append/Restart not permitted", as proftpd does
  --refuse-dele         DELE is answered "550 Deletion refused."
  --connection-log FILE a line is appended to FILE for each connection taken
  --silent              no FTP at all: accept connections and never greet
"""
import argparse
import logging
import os
import socket
import time


def serve_silent():
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(64)
    print(listener.getsockname()[1], flush=True)
    held = []
    while True:
        conn, _ = listener.accept()
        held.append(conn)  # kept open, never written to


def serve_ftp(args):
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", DeprecationWarning)
        import asynchat
    from pyftpdlib.authorizers import DummyAuthorizer
    from pyftpdlib.handlers import FTPHandler
    from pyftpdlib.servers import FTPServer

    logging.basicConfig(level=logging.ERROR)
    authorizer = DummyAuthorizer()
    authorizer.add_user(args.user, args.password, args.root, perm="elradfmwMT")

    lost = []  # the file cut by --lose-half-once
    busy = []  # the file whose SIZE --size-busy-once refused

    class Handler(FTPHandler):
        unicode_errors = "surrogateescape"
        auth_failed_timeout = 0.05
        timeout = 60

        def handle(self):
            if args.connection_log:
                with open(args.connection_log, "a") as log:
                    log.write("connection\n")
            return FTPHandler.handle(self)

        def respond(self, resp, logfun=logging.debug):
            if args.reply_delay:
                time.sleep(args.reply_delay)
            return FTPHandler.respond(self, resp, logfun)

        def push(self, s):
            # Replies echo paths; keep their raw bytes instead of failing.
            asynchat.async_chat.push(self, s.encode("utf8", self.unicode_errors))

        def ftp_SIZE(self, path):
            if args.refuse_size:
                self.respond("502 Command not implemented.")
                return
            if args.size_of_existing and os.path.isfile(path):
                self.respond(args.size_of_existing)
                return
            if args.size_busy_once and not busy and os.path.isfile(path):
                busy.append(path)
                self.respond("451 Try again.")
                return
            if args.lose_half_once and not lost and os.path.isfile(path):
                lost.append(path)
                with open(path, "r+b") as f:
                    f.truncate(os.path.getsize(path) // 2)
            return FTPHandler.ftp_SIZE(self, path)

        def ftp_PORT(self, line):
            if args.refuse_port:
                self.respond("500 Active mode is disabled.")
                return
            return FTPHandler.ftp_PORT(self, line)

        def ftp_MKD(self, path):
            if args.mkd_reply is None:
                return FTPHandler.ftp_MKD(self, path)
            try:
                self.run_as_current_user(self.fs.mkdir, path)
            except OSError:
                self.respond(args.mkd_reply)
                return
            self.respond('257 "%s" directory created.'
                         % self.fs.fs2ftp(path).replace('"', '""'))
            return path

        def ftp_APPE(self, file):
            if args.refuse_append_existing and os.path.isfile(file):
                self.respond("451 Append/Restart not permitted")
                return
            return FTPHandler.ftp_APPE(self, file)

        def ftp_DELE(self, path):
            if args.refuse_dele:
                self.respond("550 Deletion refused.")
                return
            return FTPHandler.ftp_DELE(self, path)

        def ftp_QUIT(self, line):
            if args.drop_at_quit:
                self.close()
                return
            return FTPHandler.ftp_QUIT(self, line)

    handler = Handler
    handler.authorizer = authorizer
    handler.banner = "test server ready."
    handler.passive_ports = None
    server = FTPServer(("127.0.0.1", 0), handler)
    server.max_cons = 256
    print(server.socket.getsockname()[1], flush=True)
    server.serve_forever(handle_exit=False)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", default=os.getcwd())
    parser.add_argument("--user", default="user")
    parser.add_argument("--password", default="secret")
    parser.add_argument("--refuse-size", action="store_true")
    parser.add_argument("--refuse-port", action="store_true")
    parser.add_argument("--mkd-reply")
    parser.add_argument("--drop-at-quit", action="store_true")
    parser.add_argument("--lose-half-once", action="store_true")
    parser.add_argument("--size-busy-once", action="store_true")
    parser.add_argument("--size-of-existing")
    parser.add_argument("--reply-delay", type=float, default=0)
    parser.add_argument("--refuse-append-existing", action="store_true")
    parser.add_argument("--refuse-dele", action="store_true")
    parser.add_argument("--connection-log")
    parser.add_argument("--silent", action="store_true")
    args = parser.parse_args()
    if args.silent:
        serve_silent()
    else:
        serve_ftp(args)


if __name__ == "__main__":
    main()
