-- The rights of the role that central rsyslog writes with, and nothing more: it adds rows and
-- counts redeliveries, and can neither read the entries' texts nor change or delete a row.
--   psql -v ON_ERROR_STOP=1 -v writer=rsyslog_zelto -d zelto -f zelto-writer.sql
-- (as the database owner; the role must exist, with a password, made by CREATE ROLE ... LOGIN).
GRANT USAGE ON SCHEMA zelto TO :"writer";
GRANT INSERT ON zelto.entries TO :"writer";
-- An insert that meets its own row adds one to redeliveries: that reads the key and the count.
GRANT SELECT (host, file_name, byte_offset, line_digest, redeliveries) ON zelto.entries TO :"writer";
GRANT UPDATE (redeliveries) ON zelto.entries TO :"writer";
-- rsyslog escapes a text for a standard SQL string (a quote doubled, a backslash as it is),
-- which is what a string literal means only with this setting on; it is the default, and the
-- role keeps it whatever the server's configuration says.
ALTER ROLE :"writer" SET standard_conforming_strings = on;
