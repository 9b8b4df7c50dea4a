-- Storage buckets and who reads them; the private realtime channels and who may join them.

-- Uploads are written only through signed upload tokens that the functions ask for with the secret key, so no
-- role gets an insert policy. The size cap is the largest upload limit an administrator can set (1,024 MB);
-- the functions check each upload against the company's own limit before they sign it.
insert into storage.buckets (id, name, public, file_size_limit)
  values ('uploads', 'uploads', false, 1073741824), ('branding', 'branding', true, 2097152);

-- Objects of "uploads" sit at <user id>/<upload id>/<file name>: the owner and the administrators read them.
create policy uploads_own_or_admin on storage.objects for select to authenticated using (
  bucket_id = 'uploads'
  and ((storage.foldername(name))[1] = (select auth.uid())::text or (select private.is_admin())));

-- Whether the caller has signed in on this PC: "device:<id>" carries sign-outs meant for that PC.
create function private.signed_in_on_device(p_device_id text) returns boolean language sql stable security definer
  set search_path = '' as $$
  select exists (
    select 1 from public.login_events e
    where e.device_id = p_device_id and e.user_id = auth.uid() and e.event = 'login_ok')
$$;
revoke all on function private.signed_in_on_device(text) from public;
grant execute on function private.signed_in_on_device(text) to authenticated;

create policy channels_read on realtime.messages for select to authenticated using (
  (select realtime.topic()) = 'tenant:branding'
  or ((select realtime.topic()) = 'admin:notifications' and (select private.is_admin()))
  or (select realtime.topic()) = 'user:' || (select auth.uid())::text
  or ((select realtime.topic()) ~ '^device:[0-9a-f]{32}$'
      and (select private.signed_in_on_device(substr((select realtime.topic()), 8)))));

alter publication supabase_realtime add table public.notifications;
