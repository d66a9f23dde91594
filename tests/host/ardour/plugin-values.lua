-- Loaded by the other scripts here (dofile): Zarnak's 18 parameters as Ardour's controls show them.

-- Every value of the plug-in `insert`, indexed 0 to 17.
function values (insert)
	local v = {}
	for i = 0, 17 do v[i] = ARDOUR.LuaAPI.get_processor_param (insert, i, true) end
	return v
end

function same (a, b)
	for i = 0, 17 do
		if a[i] ~= b[i] then return false end
	end
	return true
end

-- Waits (10 s at most) until Ardour's controls of `insert` show what `wanted` says of their values.
function waitFor (insert, wanted)
	for _ = 1, 100 do
		if wanted (values (insert)) then return true end
		sleep (0.1)
	end
	return wanted (values (insert))
end
