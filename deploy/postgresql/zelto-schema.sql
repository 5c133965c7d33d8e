-- zelto-log shipping: the central table, what rsyslog's writer may do to it, and the views.
-- Load it into an empty database with UTF8 encoding, as its owner:
--   psql -v ON_ERROR_STOP=1 -d zelto -f zelto-schema.sql
-- then give the writer role its rights with zelto-writer.sql.

CREATE SCHEMA zelto;

-- One row per log line. A line is told apart from every other by the machine, the file, the
-- byte offset at which it starts and its bytes: a redelivery of a line meets its own row, while
-- the line at the same offset of a later run or of the file re-created by a Clear has another
-- time stamp (to the millisecond), so other bytes.
CREATE TABLE zelto.entries (
  id bigint GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  host text NOT NULL,
  file_name text NOT NULL,
  byte_offset bigint NOT NULL,
  raw_line text NOT NULL,  -- the line as in the file, with its CR, without its line feed
  line_digest bytea GENERATED ALWAYS AS (decode(md5(raw_line), 'hex')) STORED,
  -- 'yes' for a line read into its fields; 'too long' or 'malformed' for one the module's
  -- reader would refuse, kept only as raw_line
  parsed text NOT NULL,
  field_count smallint,  -- 4, or 5 with the information
  time_text text,        -- the time field as written
  entry_time timestamptz,  -- the same, read as a time; NULL when it is no time
  source text,
  type text,
  status text,
  information text,      -- NULL for a line of four fields
  repaired boolean NOT NULL DEFAULT false,  -- bytes that were not UTF-8 became '?'
  received_at timestamptz NOT NULL,  -- when the central node received the record
  stored_at timestamptz NOT NULL DEFAULT now(),
  redeliveries integer NOT NULL DEFAULT 0,  -- copies that met this row and were not stored
  CONSTRAINT entries_line_once UNIQUE (host, file_name, byte_offset, line_digest)
);

CREATE INDEX entries_time ON zelto.entries (entry_time);
CREATE INDEX entries_host_time ON zelto.entries (host, entry_time);
-- The first line of each run, for zelto.runs.
CREATE INDEX entries_run_starts ON zelto.entries (host, file_name, entry_time) WHERE byte_offset = 0;

-- The writer's statement must not fail on any text an edge sends: one refused row would hold
-- up every later one. So the time and the offset are read by functions that give NULL or -1
-- instead of an error.
CREATE FUNCTION zelto.read_time(t text) RETURNS timestamptz
LANGUAGE plpgsql STABLE AS $$
BEGIN
  IF t ~ '^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\.[0-9]{1,6})?Z$' THEN
    RETURN t::timestamptz;
  END IF;
  RETURN NULL;
EXCEPTION WHEN others THEN
  RETURN NULL;
END $$;

CREATE FUNCTION zelto.read_offset(t text) RETURNS bigint
LANGUAGE sql IMMUTABLE AS $$
  SELECT CASE WHEN t ~ '^[0-9]{1,18}$' THEN t::bigint ELSE -1 END
$$;

-- Runs: a run's file starts at offset 0, so each row belongs to the latest offset-0 row of its
-- host and file that is not later than it. A run whose first line never arrived (deleted by a
-- Clear before the edge read it) is counted with the run before it.
CREATE VIEW zelto.runs AS
SELECT e.id, e.host, e.file_name, s.time_text AS run_started, e.byte_offset, e.entry_time,
       e.source, e.type, e.status, e.information
FROM zelto.entries e
LEFT JOIN LATERAL (
  SELECT f.time_text, f.entry_time
  FROM zelto.entries f
  WHERE f.host = e.host AND f.file_name = e.file_name AND f.byte_offset = 0
    AND f.entry_time <= e.entry_time
  ORDER BY f.entry_time DESC
  LIMIT 1
) s ON true;

-- The last hour's errors across the fleet, newest first.
CREATE VIEW zelto.recent_errors AS
SELECT host, file_name, entry_time, source, status, information
FROM zelto.entries
WHERE type = 'error' AND entry_time > now() - interval '1 hour'
ORDER BY entry_time DESC;

-- Entries per type and host.
CREATE VIEW zelto.counts_by_host_type AS
SELECT host, coalesce(type, '(raw line)') AS type, count(*) AS entries,
       min(entry_time) AS first_entry, max(entry_time) AS last_entry
FROM zelto.entries
GROUP BY host, coalesce(type, '(raw line)');
