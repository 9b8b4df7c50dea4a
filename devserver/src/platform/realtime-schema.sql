-- What a Supabase project's realtime keeps in the database: the messages table whose row security decides who
-- may join a private channel (realtime.topic() names the channel being checked), and the publication whose
-- tables send their changes to subscribers. The stand-in captures those changes with a trigger that each
-- table in the publication gets as it is added, and hears them through NOTIFY once their transaction commits.

create schema realtime;
grant usage on schema realtime to anon, authenticated, service_role;

create table realtime.messages (
  id uuid primary key default gen_random_uuid(),
  topic text not null,
  extension text not null,
  event text,
  payload jsonb,
  private boolean not null default true,
  inserted_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
alter table realtime.messages enable row level security;
grant select, insert on realtime.messages to anon, authenticated, service_role;

create function realtime.topic() returns text language sql stable as $$
  select nullif(current_setting('realtime.topic', true), '')
$$;
grant execute on function realtime.topic() to anon, authenticated, service_role;

create publication supabase_realtime;

-- Sends the changed row's primary key only: subscribers read the row themselves, under their own row security.
create function realtime.capture_change() returns trigger language plpgsql as $$
declare
  v_key jsonb;
begin
  select jsonb_object_agg(a.attname, to_jsonb(new) -> a.attname) into v_key
    from pg_index i join pg_attribute a on a.attrelid = i.indrelid and a.attnum = any (i.indkey)
    where i.indrelid = tg_relid and i.indisprimary;
  perform pg_notify('realtime_changes', jsonb_build_object(
    'schema', tg_table_schema, 'table', tg_table_name, 'type', tg_op, 'key', v_key,
    'commit_timestamp', to_char(now() at time zone 'utc', 'YYYY-MM-DD"T"HH24:MI:SS.US"Z"'))::text);
  return null;
end $$;

create function realtime.track_publication() returns event_trigger language plpgsql as $$
declare
  v_table record;
begin
  for v_table in select schemaname, tablename from pg_publication_tables where pubname = 'supabase_realtime' loop
    execute format('create or replace trigger realtime_capture after insert on %I.%I for each row execute function realtime.capture_change()',
      v_table.schemaname, v_table.tablename);
  end loop;
end $$;

create event trigger realtime_track_publication on ddl_command_end
  when tag in ('ALTER PUBLICATION', 'CREATE PUBLICATION')
  execute function realtime.track_publication();
